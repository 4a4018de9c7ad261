// Light maps: SHADOW projection modes and clamping, the combined two-light
// form, BUMP set-up and its moving light, ZSHADOW depth-map shadows; drawn
// through the real rasteriser into a 640 x 480 frame, camera at the origin
// looking along +z.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/stackheap.h"
#include "engine3d/lightmaps.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "fixtures.h"
#include "raster/raster.h"

using namespace fx;

namespace {

constexpr int W = 640, H = 480;
constexpr int MAP = 128;  // side of the 8-bit maps

// Map bytes marking the texels the tests look for, (row, column) -> value.
constexpr uint8_t AT_1_0 = 11, AT_127_0 = 22, AT_0_127 = 33, ELSEWHERE = 5;

std::vector<uint8_t> MarkedMap()
{
    std::vector<uint8_t> m(MAP * MAP, ELSEWHERE);
    m[1 * MAP + 0] = AT_1_0;
    m[127 * MAP + 0] = AT_127_0;
    m[0 * MAP + 127] = AT_0_127;
    return m;
}

// One triangle round the view axis at z = 100, facing the camera.
bytes_t Triangle(const char* tex, const char* map, uint32_t flags)
{
    return ModelPayload({-10, -10, 100, 10, -10, 100, 0, 10, 100}, {{0, 1, 2, tex, map, flags}});
}

// A square of half-side h at depth z centred on the view axis, facing the camera.
bytes_t Square(float z, float h, const char* tex, const char* map, uint32_t flags)
{
    std::vector<float> pos = {-h, -h, z, h, -h, z, h, h, z, -h, h, z};
    face_spec_t a{0, 1, 2, tex, map, flags, {64, 64, 0}, {0, 64, 64}};
    face_spec_t b{0, 2, 3, tex, map, flags, {64, 0, 0}, {0, 64, 0}};
    return ModelPayload(pos, {a, b});
}

bytes_t Shadow(float x, float y, float z, int32_t mode, float scale, int32_t target)
{
    bytes_t p;
    p.f32(x).f32(y).f32(z).zeros(12).i32(mode).f32(scale).zeros(16).i32(target);
    return Object(OBJ_SHADOW, NO_PARENT, p);
}

bytes_t Bump(int32_t model)
{
    bytes_t p;
    p.i32(model);
    return Object(OBJ_BUMP, NO_PARENT, p);
}

uint32_t Grey(uint32_t v) { return v * 0x010101u; }

class LightMapTest : public EngineTest {
protected:
    void BeforeInit() override
    {
        WriteSolidBmp("black.bmp", 64, 64, 0);
        WriteSolidBmp("white.bmp", 64, 64, 0xFFFFFF);
        WriteSolidBmp("wall.bmp", MAP, MAP, 0xFFFFFF);
        WriteFile("marked.bmp", Bmp8(MAP, MAP, MarkedMap()));
        WriteFile("flat.bmp", Bmp8(MAP, MAP, std::vector<uint8_t>(MAP * MAP, 0)));
    }
    void Clear()
    {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
    }
    // Loads a white square with the flat map, left to its BUMP (object 1);
    // null when the load fails (`out` says why).
    bump_t* LoadBump()
    {
        bytes_t file = Header(0x200, 2);
        file.append(Object(OBJ_MODEL, NO_PARENT, Square(100, 50, "wall", "flat", FACE_SKIP)));
        file.append(Bump(0));
        return Load(file) == 1 ? static_cast<bump_t*>(scene.objects[1].data) : nullptr;
    }
    // Places every object with the identity camera, as the model pass finds them.
    void Place()
    {
        SetCamera(0, 0, 0, 0, 0, 0);
        for (int i = 0; i < SceneCount(scene); i++) TransformObject(&scene, i);
    }
};

TEST_F(LightMapTest, ModesAddressTheMapAndClampToItsBorder)
{
    struct {
        const char* name;
        int32_t mode;
        float scale;
        float L[3];
        uint8_t want;
    } cases[] = {
        {"mode 3, scale 0: row 1, column 0", 3, 0.0f, {5, 6, 7}, AT_1_0},
        {"mode 0, rows above the map, columns below", 0, 1.0f, {-1000, 0, 200}, AT_127_0},
        {"mode 0, rows below, columns above", 0, 1.0f, {1000, 0, -1000}, AT_0_127},
        {"mode 1 by x and y", 1, 1.0f, {-1000, 1000, 0}, AT_127_0},
        {"mode 2 by y and z", 2, 1.0f, {0, 1000, -1000}, AT_0_127},
    };
    for (const auto& c : cases) {
        bytes_t file = Header(0x200, 2);
        file.append(Shadow(0, 0, 0, c.mode, c.scale, 1));
        file.append(Object(OBJ_MODEL, NO_PARENT, Triangle("black", "marked", FACE_SKIP)));
        ASSERT_EQ(Load(file), 1) << out;
        Place();
        Clear();
        ShadowLight(frame.data(), &scene, 0, 1, c.L[0], c.L[1], c.L[2]);
        EXPECT_EQ(At(320, 240), Grey(c.want)) << c.name;
        FreeScene(&scene);
    }
}

TEST_F(LightMapTest, ShadowAimedAtAShadowCombinesTheTwo)
{
    // 0 lights the model, 1 aims at 0; both scales 0: the pair is (mapW, 0),
    // clamped to row 127, column 0.
    bytes_t file = Header(0x200, 3);
    file.append(Shadow(0, 0, 0, 3, 0.0f, 2));
    file.append(Shadow(0, 0, 0, 3, 0.0f, 0));
    file.append(Object(OBJ_MODEL, NO_PARENT, Triangle("black", "marked", FACE_SKIP)));
    ASSERT_EQ(Load(file), 1) << out;
    Place();
    Clear();
    ShadowLight(frame.data(), &scene, 0, 2, 0, 0, 0);
    EXPECT_EQ(At(320, 240), Grey(AT_127_0));
    // Shadow 1's own target is not a MODEL: on its own it draws nothing.
    Clear();
    ShadowLight(frame.data(), &scene, 1, 0, 0, 0, 0);
    EXPECT_TRUE(Blank());
}

TEST_F(LightMapTest, ShadowWithoutModelTargetDrawsNothing)
{
    bytes_t sun;
    sun.f32(0).f32(0).f32(-100).u16(1).u16(100);
    bytes_t file = Header(0x200, 3);
    file.append(Object(OBJ_SUN, NO_PARENT, sun));
    file.append(Shadow(0, 0, 0, 3, 0.0f, 0));
    file.append(Object(OBJ_MODEL, NO_PARENT, Triangle("black", "marked", FACE_SKIP)));
    ASSERT_EQ(Load(file), 1) << out;
    Clear();
    RenderScene(frame.data(), &scene, 0, track6_t{});
    EXPECT_TRUE(Blank());
}

TEST_F(LightMapTest, BumpLightBouncesOffTheMapEdge)
{
    bump_t* b = LoadBump();
    ASSERT_NE(b, nullptr) << out;
    ASSERT_EQ(b->width, MAP);
    ASSERT_EQ(b->height, MAP);
    EXPECT_EQ(std::string(textures[b->texa].name), "$3dbmp$");
    EXPECT_EQ(std::string(textures[b->texb].name), "$3dbmp$");

    bump_light = {64.0f, 64.0f, 2.0f, 1.0f};
    Place();
    for (int frame_no = 1; frame_no <= 33; frame_no++) {
        Clear();
        BumpPass(frame.data(), &scene, b);
        if (frame_no == 32) {
            EXPECT_EQ(bump_light.dx, 2.0f) << "x = 128 is not beyond the map";
        }
    }
    EXPECT_EQ(bump_light.x, 130.0f);
    EXPECT_EQ(bump_light.dx, -2.0f);
    EXPECT_EQ(bump_light.y, 97.0f);
    EXPECT_EQ(bump_light.dy, 1.0f);
    BumpPass(frame.data(), &scene, b);
    EXPECT_EQ(bump_light.x, 128.0f);

    // The model is drawn with the lit copy of its texture.
    EXPECT_FALSE(Blank());
    EXPECT_EQ(At(320, 240), textures[b->texb].pixels[64 * MAP + 64] & 0xFFFFFF);
}

// The shade of a pixel the light reaches, (kx, ky) from it, with gradient g
// and uvmap pair uv (16-bit column and row halves, signed).
int ReferenceShade(int kx, int ky, uint32_t g, uint32_t uv)
{
    auto half = [](uint32_t a, uint32_t b, int shift) {
        return static_cast<int16_t>(static_cast<uint16_t>((a >> shift) + (b >> shift)));
    };
    const int gx = std::min(std::abs(kx - half(g, uv, 0)), 127), gy = std::min(std::abs(ky - half(g, uv, 16)), 127);
    const int mm = gx > gy ? (127 - gy) / 2 - gx + 127 : (127 - gx) / 2 - gy + 127;
    return mm <= 64 ? 255 : (127 - 2 * mm) & 0xFF;
}

TEST_F(LightMapTest, BumpShadeFollowsTheLightAndTheSlope)
{
    bump_t* b = LoadBump();
    ASSERT_NE(b, nullptr) << out;
    Place();
    BumpPass(frame.data(), &scene, b);  // draws the uvmap; the normals stay, so it is kept

    // Slopes and pairs of every size, halves near the 16-bit limits among
    // them, and entries where no face landed (which keep their shade).
    constexpr uint32_t EMPTY = 0x80008000u, KEPT = 77;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const uint32_t near_limits[] = {0x7FFF7FFFu, 0x80018001u, 0x00400040u, 0xFFC0FFC0u};
    for (int i = 0; i < MAP * MAP; i++) {
        const uint32_t r = next();
        const uint32_t small = (r & 0x00FF00FFu) - 0x00800080u;
        b->uvmap[i] = i % 7 == 3 ? EMPTY : (r >> 28) == 0 ? near_limits[(r >> 8) & 3] : small;
        b->gradient[i] = next() & 0x003F003Fu;
    }
    // Texels of every colour, top bytes set, for the lit copy.
    uint32_t* wall = textures[static_cast<model_t*>(scene.objects[0].data)->faces[0].tex].pixels;
    for (int i = 0; i < MAP * MAP; i++) wall[i] = next();
    // Light in the middle, at a corner (columns and rows beyond its reach),
    // and far off the map (no pixel in reach).
    const float lights[][2] = {{64, 64}, {0, 127}, {127, 3}, {-140, 64}, {64, 300}};
    uint8_t* shade = reinterpret_cast<uint8_t*>(b->shade);
    for (const auto& light : lights) {
        std::fill(shade, shade + MAP * MAP, KEPT);
        bump_light = {light[0], light[1], 0.0f, 0.0f};
        BumpPass(frame.data(), &scene, b);
        const int lx = static_cast<int>(light[0]), ly = static_cast<int>(light[1]);
        int wrong = 0;
        for (int y = 0; y < MAP; y++)
            for (int x = 0; x < MAP; x++) {
                const int i = y * MAP + x, kx = x - lx, ky = y - ly;
                int want = KEPT;
                if (x < MAP - 1 && y < MAP - 1 && b->uvmap[i] != EMPTY)
                    want = std::abs(kx) < 130 && std::abs(ky) < 130
                               ? ReferenceShade(kx, ky, b->gradient[i], b->uvmap[i])
                               : 255;
                if (shade[i] != want && wrong++ < 5)
                    ADD_FAILURE() << "light (" << lx << ", " << ly << "), texel (" << x << ", " << y << "): shade "
                                  << int{shade[i]} << ", want " << want;
            }
        EXPECT_EQ(wrong, 0) << "light (" << lx << ", " << ly << ")";
        // The lit copy: each colour channel less the shade, at least 0.
        const uint32_t* lit = textures[b->texb].pixels;
        for (int i = 0; i < MAP * MAP && wrong < 5; i++) {
            uint32_t want = wall[i] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                want |= static_cast<uint32_t>(std::max(0, static_cast<int>((wall[i] >> shift) & 0xFF) - shade[i]))
                        << shift;
            if (lit[i] != want && wrong++ < 5)
                ADD_FAILURE() << "texel " << i << ": lit " << std::hex << lit[i] << ", want " << want;
        }
        EXPECT_EQ(wrong, 0) << "light (" << lx << ", " << ly << ")";
    }
}

TEST_F(LightMapTest, BumpLoadFailures)
{
    struct {
        const char* name;
        const char* map;
        int free_slots;  // left in the table before the load
        const char* message;
    } cases[] = {
        {"map not 8-bit", "white", MAX_TEXTURES, "no 8-bit map"},
        {"no slot for the second buffer", "flat", 3, "no texture slot left"},
        {"no slot for the first buffer", "flat", 2, "no texture slot left"},
    };
    for (const auto& c : cases) {
        while (MAX_TEXTURES - texture_count > c.free_slots) {
            auto* px = static_cast<uint32_t*>(StackheapAlloc(4 * 4 * 4));
            ASSERT_NE(RegisterTexture(4, 4, px), 0);
        }
        bytes_t file = Header(0x200, 2);
        file.append(Object(OBJ_MODEL, NO_PARENT, Square(100, 50, "wall", c.map, FACE_SKIP)));
        file.append(Bump(0));
        EXPECT_EQ(Load(file), 0) << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
        // A fresh table for the next case (slots are never reused).
        FreeScene(&scene);
        testing::internal::CaptureStdout();
        FreeEngine();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(InitEngine(W, H), 1);
    }
}

TEST_F(LightMapTest, ZShadowDarkensWhatTheLightDoesNotSee)
{
    // The light at the origin looks along +z at a white square (z = 100);
    // a small square at z = 50 stands in its way. Seen from x = 40, the
    // shadow lies left of the centre, clear of the small square itself.
    bytes_t z;
    z.f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1.0f);  // pos, angles, zoom
    bytes_t file = Header(0x200, 3);
    file.append(Object(OBJ_MODEL, NO_PARENT, Square(100, 100, "white", "", FACE_ZSHADOWED)));
    file.append(Object(OBJ_MODEL, NO_PARENT, Square(50, 10, "white", "", FACE_ZSHADOWED)));
    file.append(Object(OBJ_ZSHADOW, NO_PARENT, z));
    ASSERT_EQ(Load(file), 1) << out;
    Clear();
    RenderScene(frame.data(), &scene, 0, track6_t{-40, 0, 0, 0, 0, 0});
    const zshadow_t* zs = static_cast<const zshadow_t*>(scene.objects[2].data);
    EXPECT_TRUE(zs->recv[0].made && zs->recv[1].made);
    EXPECT_EQ(At(192, 240), 0x999999u);  // in shadow: each channel less 0x66
    EXPECT_EQ(At(450, 240), 0xFFFFFFu);  // lit (the mask is empty without zs_mask.bmp)
    EXPECT_EQ(At(64, 240), 0xFFFFFFu);   // the small square, lit itself
}

TEST_F(LightMapTest, ZShadowMapFollowsTheLight)
{
    // The depth map stands while the light and its receivers do; each frame
    // equals one drawn by a freshly loaded scene with the light where it is.
    auto file = [](float light_x) {
        bytes_t z;
        z.f32(light_x).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1.0f);  // pos, angles, zoom
        bytes_t f = Header(0x200, 3);
        f.append(Object(OBJ_MODEL, NO_PARENT, Square(100, 100, "white", "", FACE_ZSHADOWED)));
        f.append(Object(OBJ_MODEL, NO_PARENT, Square(50, 10, "white", "", FACE_ZSHADOWED)));
        f.append(Object(OBJ_ZSHADOW, NO_PARENT, z));
        return f;
    };
    auto draw = [this] {
        Clear();
        RenderScene(frame.data(), &scene, 0, track6_t{-40, 0, 0, 0, 0, 0});
        return frame;
    };
    std::vector<std::vector<uint32_t>> fresh;
    for (float x : {0.0f, 30.0f}) {
        ASSERT_EQ(Load(file(x)), 1) << out;
        fresh.push_back(draw());
        FreeScene(&scene);
    }
    ASSERT_NE(fresh[0], fresh[1]);  // the shadow moved with the light
    ASSERT_EQ(Load(file(0)), 1) << out;
    zshadow_t* zs = static_cast<zshadow_t*>(scene.objects[2].data);
    const struct {
        float light_x;
        int expected;
    } steps[] = {{0, 0}, {0, 0}, {30, 1}, {30, 1}, {0, 0}};
    for (const auto& step : steps) {
        zs->pos[0] = step.light_x;
        EXPECT_EQ(draw(), fresh[size_t(step.expected)]) << step.light_x;
    }
}

}  // namespace
