// Lens flares and their flash, vertex sprites, mirrors and planar sun
// shadows, drawn through the real rasteriser into a 640 x 480 frame with the
// camera at the origin looking along +z (f = 320).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/stackheap.h"
#include "engine3d/effects.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "fixtures.h"
#include "raster/raster.h"

using namespace fx;

namespace {

constexpr int W = 640, H = 480;
constexpr int TEX = 64;  // side of the test textures

// A square of half-side h at depth z centred on (cx, cy), facing the camera
// (counter-clockwise as seen from it), its texture spread over the square.
struct square_t {
    std::vector<float> pos;
    std::vector<face_spec_t> faces;
};
square_t Square(float cx, float cy, float z, float h, const char* tex, uint32_t flags, bool facing = true)
{
    square_t s;
    s.pos = {cx - h, cy - h, z, cx + h, cy - h, z, cx + h, cy + h, z, cx - h, cy + h, z};
    // rows from the top (u), columns from the left (v)
    const float row[4] = {TEX, TEX, 0, 0}, col[4] = {0, TEX, TEX, 0};
    auto face = [&](int a, int b, int c) {
        face_spec_t f{a, b, c, tex, "", flags};
        int idx[3] = {a, b, c};
        for (int j = 0; j < 3; j++) {
            f.u[j] = row[idx[j]];
            f.v[j] = col[idx[j]];
        }
        return f;
    };
    if (facing)
        s.faces = {face(0, 1, 2), face(0, 2, 3)};
    else
        s.faces = {face(0, 2, 1), face(0, 3, 2)};
    return s;
}

bytes_t ModelOf(const square_t& s) { return ModelPayload(s.pos, s.faces); }

bytes_t Sun(float x, float y, float z)
{
    bytes_t p;
    p.f32(x).f32(y).f32(z).u16(1).u16(100);  // pos, lightkind, strength
    return Object(OBJ_SUN, NO_PARENT, p);
}

class EffectsTest : public EngineTest {
protected:
    void BeforeInit() override
    {
        WriteSolidBmp("white.bmp", TEX, TEX, 0xFFFFFF);
        WriteSolidBmp("black.bmp", TEX, TEX, 0x000000);
        WriteSolidBmp("red.bmp", TEX, TEX, 0xFF0000);
        WriteSolidBmp("green.bmp", TEX, TEX, 0x00FF00);
    }
    void Clear()
    {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
    }
    void Render()
    {
        Clear();
        RenderScene(frame.data(), &scene, 0, track6_t{});
    }
};

TEST_F(EffectsTest, LensSpritesScaleWithTheScreen)
{
    const int want[5] = {160, 96, 76, 56, 14};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(LensSpriteSize(i), want[i]) << i;
        EXPECT_NE(LensSprite(i), nullptr) << i;
    }
    // Sprite 0 is lens.bmp resampled; sprite 1 is a ring round a dim disc.
    EXPECT_EQ(LensSprite(0)[80 * 160 + 80] & 0xFFFFFF, 0x402010u);
    const uint32_t* ring = LensSprite(1);           // s = 96, h = 48, k = 39
    EXPECT_EQ(ring[48 * 96 + 48], 0x000010u);       // inside: blue 16
    EXPECT_EQ(ring[48 * 96 + 48 + 44], 0x080020u);  // d = 44: red 8, blue 32
    EXPECT_EQ(ring[0], 0u);                         // outside
}

TEST_F(EffectsTest, FlashByDistanceFromTheCentre)
{
    struct {
        float sx, sy;
        int flash;
    } cases[] = {
        {320, 240, 100},                         // dead centre
        {520, 240, -9},                          // 200 pixels away: trunc(40000 / 40000 - 10)
        {320, 40, -9},   {320.5f, 240, 159990},  // trunc(40000 / 0.25 - 10)
        {1000, 240, -9},                         // trunc(0.086 - 10)
    };
    for (const auto& c : cases) {
        flash_amount = 0;
        Clear();
        DrawFlare(frame.data(), c.sx, c.sy, 1000, W, H);
        EXPECT_EQ(flash_amount, c.flash) << c.sx << "," << c.sy;
    }
    // The amounts add up over the suns of a frame.
    flash_amount = 0;
    DrawFlare(frame.data(), 320, 240, 1000, W, H);
    DrawFlare(frame.data(), 520, 240, 1000, W, H);
    EXPECT_EQ(flash_amount, 91);
}

TEST_F(EffectsTest, SunFlareNeedsAVisibleSun)
{
    struct {
        float x, y, z;
        uint16_t entry;  // depth buffer entry at the sun's pixel
        bool flares;
    } cases[] = {
        {0, 0, 1000, 0, true},     {0, 0, 1000, 261, true},  // q = (2^22 / 1000) >> 4 = 262
        {0, 0, 1000, 262, false},                            // something at least as near is drawn there
        {0, 0, -1000, 0, false},                             // behind the camera
        {0, 0, 4, 0, false},                                 // nearer than 5
        {2000, 0, 1000, 0, false},                           // 640 pixels right of the centre: beyond W + 50
        {1100, 0, 1000, 0, true},                            // column 672, within the margin; the test pixel is clamped
    };
    for (const auto& c : cases) {
        sun_t sun{};
        sun.pos[0] = c.x;
        sun.pos[1] = c.y;
        sun.pos[2] = c.z;
        Clear();
        int px = c.x > 0 ? W - 1 : 320;
        raster_zbuffer[240 * W + px] = c.entry;
        SetCamera(0, 0, 0, 0, 0, 0);
        flash_amount = 0;
        SunFlare(frame.data(), &sun);
        EXPECT_EQ(flash_amount != 0 || !Blank(), c.flares) << c.x << " " << c.z << " " << c.entry;
    }
}

TEST_F(EffectsTest, OccludedSunHasNoFlareAndNoFlash)
{
    // A black wall between the camera and a sun in the middle of the view.
    square_t wall = Square(0, 0, 100, 50, "black", 0);
    bytes_t file = Header(0x200, 2);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(wall)));
    file.append(Sun(0, 0, 1000));
    ASSERT_EQ(Load(file), 1) << out;
    Render();
    EXPECT_TRUE(Blank());

    // Without the wall the flash brightens the whole frame by 100.
    FreeScene(&scene);
    bytes_t open = Header(0x200, 1);
    open.append(Sun(0, 0, 1000));
    ASSERT_EQ(Load(open), 1) << out;
    Render();
    EXPECT_EQ(At(5, 5), 0x646464u);
    EXPECT_GT(At(320, 240), 0x646464u);  // the flare itself
}

TEST_F(EffectsTest, VertexSpritesAtVisibleVertices)
{
    // Vertices: one in the centre, one nearer than 5, one off to the side.
    std::vector<float> pos = {0, 0, 100, 0, 0, 4, 50, 0, 100};
    bytes_t file = Header(0x200, 1);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(pos, {{0, 1, 2, "white", "", FACE_VERTEXSPRITES}})));
    ASSERT_EQ(Load(file), 1) << out;
    const model_t* m = static_cast<const model_t*>(scene.objects[0].data);
    SetCamera(0, 0, 0, 0, 0, 0);
    TransformObject(&scene, 0);

    Clear();
    VertexSprites(frame.data(), m);
    // c = 320 / 100 = 3.2: a 64-texel sprite covers about 204 pixels round
    // (320, 240), and another round (480, 240).
    EXPECT_EQ(At(320, 240), 0xFFFFFFu);
    EXPECT_EQ(At(530, 240), 0xFFFFFFu);
    EXPECT_EQ(At(5, 5), 0u);

    Clear();
    raster_zbuffer[240 * W + 320] = 0x7FFF;  // something near in front of the centre vertex
    VertexSprites(frame.data(), m);
    EXPECT_EQ(At(320, 240), 0u);
    EXPECT_EQ(At(530, 240), 0xFFFFFFu);  // the side vertex is still seen
}

TEST_F(EffectsTest, MirrorShowsTheReflectionOnlyWhereItIsSeen)
{
    // 0: a green square in front of the mirror's right part; 1: the mirror
    // (black, blended) at z = 200, 160 pixels wide; 2: a large red square at
    // z = 100 that faces the mirror, so the camera sees it only reflected.
    square_t green = Square(30, 0, 150, 10, "green", 0);
    square_t mirror = Square(0, 0, 200, 50, "black", FACE_MIRROR | FACE_BLEND);
    square_t red = Square(0, 0, 100, 150, "red", 0, false);
    bytes_t file = Header(0x200, 3);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(green)));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(mirror)));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(red)));
    ASSERT_EQ(Load(file), 1) << out;
    Render();
    struct {
        int x, y;
        uint32_t want;
    } cases[] = {
        {360, 240, 0x7F0000},  // inside the mirror: the red reflection blended with black
        {320, 300, 0x7F0000}, {250, 170, 0x7F0000},
        {385, 240, 0x00FF00},  // the green square stands in front of the mirror
        {440, 240, 0},         // the reflection reaches here, the mirror does not
        {320, 400, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(At(c.x, c.y), c.want) << c.x << "," << c.y;
    // The real depth buffer holds the mirror, not the reflection behind it.
    EXPECT_EQ(raster_zbuffer, zbuffer);
    EXPECT_EQ(static_cast<int16_t>(zbuffer[240 * W + 360]), static_cast<int16_t>(FloorInt(DEPTH_SCALE / 200.0f) >> 16));
}

// Regression: a wire model in front of a mirror was reflected as glow lines,
// which ignore the depth buffer and so showed all over the frame.
TEST_F(EffectsTest, MirrorDoesNotReflectWireModels)
{
    square_t mirror = Square(0, 0, 200, 50, "black", FACE_MIRROR | FACE_BLEND);
    square_t wire = Square(0, 0, 100, 150, "red", FACE_WIRE, false);  // seen only reflected
    bytes_t file = Header(0x200, 2);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(mirror)));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(wire)));
    ASSERT_EQ(Load(file), 1) << out;
    Render();
    EXPECT_TRUE(Blank());
}

// Sun shadows: a white receiver at z = 100, the sun behind the camera at
// z = -1000, and caster triangles between.
class SunShadowTest : public EffectsTest {
protected:
    // A triangle round the view axis at depth z, facing away from the
    // camera (or towards it when turned).
    static void Caster(std::vector<float>& pos, std::vector<face_spec_t>& faces, float z, uint32_t flags,
                       bool turned = false)
    {
        int b = static_cast<int>(pos.size() / 3);
        pos.insert(pos.end(), {-20, -20, z, 0, 20, z, 20, -20, z});
        if (turned)
            faces.push_back({b, b + 2, b + 1, "white", "", flags});
        else
            faces.push_back({b, b + 1, b + 2, "white", "", flags});
    }
};

TEST_F(SunShadowTest, CastersBetweenSunAndPlaneOnly)
{
    struct {
        const char* name;
        float z;
        bool turned;
        bool shadow;
    } cases[] = {
        {"between", 50, false, true},
        {"between, facing the sun", 50, true, true},  // a flat caster casts either way
        {"beyond the sun", -2000, false, false},
        {"beyond the plane", 150, false, false},
    };
    for (const auto& c : cases) {
        square_t deck = Square(0, 0, 100, 100, "white", FACE_SHADOWED);
        std::vector<float> pos;
        std::vector<face_spec_t> faces;
        Caster(pos, faces, c.z, FACE_CASTER | FACE_HIDDEN, c.turned);
        bytes_t file = Header(0x200, 3);
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(deck)));
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(pos, faces)));
        file.append(Sun(0, 0, -1000));
        ASSERT_EQ(Load(file), 1) << out;
        Render();
        EXPECT_EQ(At(320, 240), c.shadow ? 0x7F7F7Fu : 0xFFFFFFu) << c.name;
        EXPECT_EQ(At(40, 40), 0xFFFFFFu) << c.name;
        // The shared texture is clean again after the face.
        const texture_t& t = textures[FindTexture("white")];
        for (int i = 0; i < t.width * t.height; i++) ASSERT_EQ(t.pixels[i], 0xFFFFFFu) << c.name << " texel " << i;
        FreeScene(&scene);
    }
}

TEST_F(SunShadowTest, ACasterFaceDoesNotShadowItself)
{
    // Face 0 receives and casts; face 1 of the same model (turned away, so
    // not drawn) casts onto it.
    for (bool with_other : {false, true}) {
        std::vector<float> pos = {-100, -100, 100, 100, -100, 100, 0, 100, 100};
        face_spec_t f0{0, 1, 2, "white", "", FACE_SHADOWED | FACE_CASTER, {TEX, TEX, 0}, {0, TEX, TEX / 2}};
        std::vector<face_spec_t> faces = {f0};
        if (with_other) Caster(pos, faces, 50, FACE_CASTER);
        bytes_t file = Header(0x200, 2);
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(pos, faces)));
        file.append(Sun(0, 0, -1000));
        ASSERT_EQ(Load(file), 1) << out;
        Render();
        EXPECT_EQ(At(320, 240), with_other ? 0x7F7F7Fu : 0xFFFFFFu) << with_other;
        FreeScene(&scene);
    }
}

TEST_F(SunShadowTest, ShadowsFollowTheSunAndStayWhileItStands)
{
    // What a face's shadows darken is kept from frame to frame while the sun
    // stands; a sun moved aside moves the shadow, and moved back brings it back.
    square_t deck = Square(0, 0, 100, 100, "white", FACE_SHADOWED);
    std::vector<float> pos;
    std::vector<face_spec_t> faces;
    Caster(pos, faces, 50, FACE_CASTER | FACE_HIDDEN);
    bytes_t file = Header(0x200, 3);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(deck)));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(pos, faces)));
    file.append(Sun(0, 0, -1000));
    ASSERT_EQ(Load(file), 1) << out;
    sun_t* sun = static_cast<sun_t*>(scene.objects[2].data);
    // The caster's shadow: about the centre, or 1000 units aside about 48 units
    // (150 pixels) the other way.
    const struct {
        float sun_x;
        uint32_t centre, aside;
    } steps[] = {{0, 0x7F7F7F, 0xFFFFFF}, {0, 0x7F7F7F, 0xFFFFFF}, {1000, 0xFFFFFF, 0x7F7F7F}, {0, 0x7F7F7F, 0xFFFFFF}};
    const texture_t& t = textures[FindTexture("white")];
    std::vector<uint32_t> first;
    for (const auto& step : steps) {
        sun->pos[0] = step.sun_x;
        Render();
        EXPECT_EQ(At(320, 240), step.centre) << step.sun_x;
        EXPECT_EQ(At(168, 240), step.aside) << step.sun_x;
        for (int i = 0; i < t.width * t.height; i++) ASSERT_EQ(t.pixels[i], 0xFFFFFFu) << "texel " << i;
        // The kept shadows draw the frame they were found in, pixel for pixel.
        if (first.empty()) {
            first = frame;
        } else if (step.sun_x == 0) {
            EXPECT_TRUE(frame == first) << "the shadows kept for the sun at 0";
        }
    }
    FreeScene(&scene);
}

TEST_F(EffectsTest, FullTextureTableFailsTheLoadOfAShadowedFace)
{
    while (texture_count < MAX_TEXTURES) {
        auto* px = static_cast<uint32_t*>(StackheapAlloc(4 * 4 * 4));
        ASSERT_NE(RegisterTexture(4, 4, px), 0);
    }
    square_t deck = Square(0, 0, 100, 100, "white", FACE_SHADOWED);
    bytes_t file = Header(0x200, 1);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelOf(deck)));
    EXPECT_EQ(Load(file), 0);
    EXPECT_NE(out.find("no texture slot"), std::string::npos) << out;
}

}  // namespace
