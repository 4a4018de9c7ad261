// The transform machinery, the object hierarchy and the render passes, drawn
// through the real rasteriser into a 640 x 480 frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "fixtures.h"
#include "raster/raster.h"

using namespace fx;

namespace {

constexpr float PI = 3.14159265f;

std::array<float, 3> Apply(float x, float y, float z)
{
    float p[3] = {x, y, z}, q[3];
    TransformPoint(q, p);
    return {q[0], q[1], q[2]};
}

void ExpectNear(std::array<float, 3> got, std::array<float, 3> want)
{
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
}

TEST(Matrix, CameraAndObjectTransforms)
{
    SetCamera(0, 0, 0, 0, 0, 0);
    ExpectNear(Apply(3, -4, 5), {3, -4, 5});
    PushObject(10, 0, 0, 0, PI / 2, 0);
    ExpectNear(Apply(1, 0, 0), {10, 0, -1});
    // The inverse with the negated values undoes it.
    PushObjectInverse(-10, 0, 0, 0, -PI / 2, 0);
    ExpectNear(Apply(1, 2, 3), {1, 2, 3});
    // The camera translates first, then turns: the point at the camera's
    // position lands on the origin whatever the angles.
    SetCamera(-5, -6, -7, 0.3f, 1.1f, -0.4f);
    ExpectNear(Apply(5, 6, 7), {0, 0, 0});
    // M = C . B: C acts first.
    float B[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};  // T(0, 0, 5)
    float C[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};  // scale 2
    MatrixMul(cur_matrix, B, C);
    ExpectNear(Apply(1, 1, 1), {2, 2, 7});
}

class PipelineTest : public EngineTest {
protected:
    void Render()
    {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
        RenderScene(frame.data(), &scene, 0, track6_t{});
    }
};

// A track of one key with the six values given.
std::vector<std::vector<float>> Pose(float x, float y, float z, float a, float b, float c)
{
    return {{x}, {y}, {z}, {a}, {b}, {c}, {0}};
}

TEST(OffScreen, AModelWhollyBeyondOneSideOrBeforeTheNearPlane)
{
    SetViewport(640, 480);  // f = 320: at z = 100 the view spans x -100 .. 100, y -75 .. 75
    struct {
        const char* name;
        std::vector<float> xpos;
        bool off;
    } cases[] = {
        {"in view", {0, 0, 100, 10, 0, 100, 0, 10, 100}, false},
        {"left", {-200, 0, 100, -150, 0, 100, -150, 10, 100}, true},
        {"right", {150, 0, 100, 300, 0, 100, 150, 10, 100}, true},
        {"above", {0, 100, 100, 10, 100, 100, 0, 200, 100}, true},
        {"below", {0, -100, 100, 10, -100, 100, 0, -200, 100}, true},
        {"across the left edge", {-200, 0, 100, -50, 0, 100, -150, 10, 100}, false},
        {"left of one side, right of the other", {-200, 0, 100, 200, 0, 100, -200, 10, 100}, false},
        {"before the near plane", {0, 0, 1, 10, 0, 4, 0, 10, -50}, true},
        {"through the near plane", {0, 0, 1, 10, 0, 100, 0, 10, -50}, false},
        {"around the camera", {-1000, -1000, 10, 1000, -1000, 10, 0, 1000, 10}, false},
        {"behind, off to the left", {-50, 0, -100, -60, 0, -10, -50, 5, -20}, true},
        {"just inside the left edge", {-98, 0, 100, -99, 0, 100, -98, 1, 100}, false},
    };
    for (auto& c : cases) {
        model_t m{};
        m.xpos = c.xpos.data();
        m.nverts = int32_t(c.xpos.size() / 3);
        EXPECT_EQ(ModelOffScreen(&m), c.off) << c.name;
    }
}

TEST_F(PipelineTest, ParentChainPlacesParentFirst)
{
    bytes_t file = Header(0x200, 3);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {{0, 1, 2}}), Pose(10, 0, 0, 0, PI / 2, 0)));
    file.append(Object(OBJ_MODEL, 0x42420000, ModelPayload(Square(2), {{0, 1, 2}}), Pose(1, 0, 0, 0, 0, 0)));
    file.append(Object(OBJ_MODEL, 0x42420001, ModelPayload(Square(2), {{0, 1, 2}}), Pose(0, 3, 0, 0, 0, 0)));
    ASSERT_EQ(Load(file), 1) << out;
    SetupObjectTracks(&scene);
    EXPECT_EQ(FindRoot(scene, 2), 0);
    SetCamera(0, 0, 0, 0, 0, 0);
    PushObjectChain(0, scene, 1);
    // Own translation first, then the parent's turn and translation.
    ExpectNear(Apply(0, 0, 0), {10, 0, -1});
    SetCamera(0, 0, 0, 0, 0, 0);
    PushObjectChain(0, scene, 2);
    ExpectNear(Apply(0, 0, 0), {10, 3, -1});
    // The inverse chain maps world points back into the object's space.
    PushInverseChain(0, scene, 2);
    ExpectNear(Apply(4, 5, 6), {4, 5, 6});
}

// A camera-facing square at depth 100 split into a left and a right triangle.
std::vector<float> Wall() { return {-40, -40, 100, 0, -40, 100, 0, 40, 100, -40, 40, 100, 40, -40, 100, 40, 40, 100}; }
face_spec_t Left(uint32_t flags) { return {0, 1, 2, "white", "", flags}; }
face_spec_t Right(uint32_t flags) { return {1, 4, 5, "white", "", flags}; }

TEST_F(PipelineTest, BlendAndAddFacesGoToTheLatePass)
{
    WriteSolidBmp("white.bmp", 4, 4, 0xFFFFFF);
    struct row_t {
        const char* what;
        uint32_t left, right;  // face 0, face 1 flags
        uint32_t want_left, want_right;
    } rows[] = {
        {"plain", 0, 0, 0xFFFFFF, 0xFFFFFF},
        {"face 0 blend: only blend faces, blended", FACE_BLEND, 0, 0x7F7F7F, 0},
        {"face 1 blend only: the model pass skips it", 0, FACE_BLEND, 0xFFFFFF, 0},
        {"face 0 add", FACE_ADD, FACE_ADD, 0xFFFFFF, 0xFFFFFF},
        {"face 0 add, face 1 plain", FACE_ADD, 0, 0xFFFFFF, 0},
        {"hidden", FACE_HIDDEN, 0, 0, 0},
        {"skip", FACE_SKIP, 0, 0, 0},
        {"mirror alone draws nothing", FACE_MIRROR, FACE_MIRROR, 0, 0},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        bytes_t file = Header(0x200, 1);
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Wall(), {Left(r.left), Right(r.right)})));
        ASSERT_EQ(Load(file), 1) << out;
        Render();
        EXPECT_EQ(At(320 - 40, 240 - 10), r.want_left);
        EXPECT_EQ(At(320 + 100, 240 + 10), r.want_right);
        EXPECT_EQ(At(10, 10), 0u);
        FreeScene(&scene);
    }
}

TEST_F(PipelineTest, NormalsOnlyWhenFaceZeroAsks)
{
    struct row_t {
        uint32_t f0, f1;
        bool normals;
    } rows[] = {
        {0, FACE_ENVMAP, false},
        {FACE_ENVMAP, 0, true},
        {FACE_TWOMAP, 0, true},
        {FACE_ENVMAP | FACE_KEEPNORMALS, 0, false},
        {FACE_ENVMAP | FACE_HIDDEN, 0, true},  // computed even when not drawn
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.f0);
        bytes_t file = Header(0x200, 1);
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Wall(), {Left(r.f0), Right(r.f1)})));
        ASSERT_EQ(Load(file), 1) << out;
        Render();
        const model_t* m = static_cast<const model_t*>(scene.objects[0].data);
        float len = std::sqrt(m->norm[0] * m->norm[0] + m->norm[1] * m->norm[1] + m->norm[2] * m->norm[2]);
        EXPECT_NEAR(len, r.normals ? 1.0f : 0.0f, 1e-5);
        if (r.normals) {
            EXPECT_NEAR(std::fabs(m->norm[2]), 1.0f, 1e-5);  // the wall faces along z
        }
        FreeScene(&scene);
    }
}

TEST_F(PipelineTest, EnvMapPairFromNormal)
{
    // A 256 x 256 black texture with one red texel at row 128, column 128.
    std::vector<uint32_t> px(256 * 256, 0);
    px[128 * 256 + 128] = 0xFF0000;
    WriteFile("dot.bmp", Bmp24(256, 256, px));
    int tex = LoadTexture("dot.bmp");
    ASSERT_GT(tex, 0);
    float xpos[9] = {-40, -40, 100, 40, 40, 100, 40, -40, 100};
    float norm[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    face_t f{};
    f.vtx[0] = 0;
    f.vtx[1] = 2;
    f.vtx[2] = 1;                  // facing the camera
    f.u[0] = f.u[1] = f.u[2] = 3;  // ignored with FACE_ENVMAP
    model_t m{xpos, xpos, norm, &f, 3, 1};
    ZoClearZBuffer();
    DrawFace(frame.data(), &m, 0, tex, FACE_ENVMAP | FACE_AFFINE);
    EXPECT_EQ(At(320 + 20, 240 + 5), 0xFF0000u);
    // Without FACE_ENVMAP the face's own pair (3, 0) picks a black texel.
    std::fill(frame.begin(), frame.end(), 0x123456);
    ZoClearZBuffer();
    DrawFace(frame.data(), &m, 0, tex, FACE_AFFINE);
    EXPECT_EQ(At(320 + 20, 240 + 5), 0u);
}

TEST_F(PipelineTest, EnvMappedModelsDrawAsFaceByFace)
{
    // Two curved environment-mapped models, the first with faces of two
    // texture sizes: the model pass draws each exactly as its faces drawn
    // one by one do.
    for (int size : {64, 128}) {
        std::vector<uint32_t> px(static_cast<std::size_t>(size) * size);
        for (int k = 0; k < size * size; k++) {
            const int x = k % size, y = k / size;
            px[k] = static_cast<uint32_t>((x * 5 & 255) << 16 | (y * 3 & 255) << 8 | ((x ^ y) & 255));
        }
        WriteFile("grad" + std::to_string(size) + ".bmp", Bmp24(size, size, px));
    }
    auto bumpy = [](float x0, const char* second_tex) {
        constexpr int N = 6;
        std::vector<float> pos;
        for (int j = 0; j <= N; j++)
            for (int i = 0; i <= N; i++)
                pos.insert(pos.end(), {x0 + 12.0f * i, -36 + 12.0f * j, 100 + 8 * std::sin(i * 1.3f + j * 0.7f)});
        std::vector<face_spec_t> faces;
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) {
                const int a = j * (N + 1) + i, b = a + 1, c = a + N + 2, d = a + N + 1;
                const char* tex = (i + j) % 3 == 2 ? second_tex : "grad64";
                faces.push_back({a, b, c, tex, "", FACE_ENVMAP | FACE_AFFINE});
                faces.push_back({a, c, d, tex, "", FACE_ENVMAP | FACE_AFFINE});
            }
        return ModelPayload(pos, faces);
    };
    bytes_t file = Header(0x200, 2);
    file.append(Object(OBJ_MODEL, NO_PARENT, bumpy(-80, "grad128")));
    file.append(Object(OBJ_MODEL, NO_PARENT, bumpy(10, "grad64")));
    ASSERT_EQ(Load(file), 1) << out;
    // Two camera turns, so that the second frame's normals are others.
    for (float turn : {0.0f, 0.2f}) {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
        RenderScene(frame.data(), &scene, 0, track6_t{0, 0, 0, 0, turn, 0});
        ASSERT_FALSE(Blank()) << turn;
        const std::vector<uint32_t> passes = frame;
        const std::vector<uint16_t> pass_depths(zbuffer, zbuffer + FRAME_W * FRAME_H);

        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
        for (int i = 0; i < 2; i++) {
            const model_t* m = static_cast<const model_t*>(scene.objects[i].data);
            for (int k = 0; k < m->nfaces; k++) DrawFace(frame.data(), m, k, m->faces[k].tex, m->faces[k].flags);
        }
        EXPECT_TRUE(frame == passes) << turn;
        EXPECT_TRUE(std::equal(pass_depths.begin(), pass_depths.end(), zbuffer)) << turn;
    }
}

TEST_F(PipelineTest, ScreenEnvAndFogPassesUseEnvTexture)
{
    // A screen-environment model over a frame that a plain wall filled first:
    // "$env$" is rebuilt from that frame, so the model shows the wall's colour.
    WriteSolidBmp("white.bmp", 4, 4, 0x00C000);
    bytes_t file = Header(0x200, 2);
    std::vector<float> big = {-400, -400, 200, 400, -400, 200, 400, 400, 200, -400, 400, 200};
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(big, {{0, 1, 2, "white"}, {0, 2, 3, "white"}})));
    file.append(Object(OBJ_MODEL, NO_PARENT,
                       ModelPayload(Wall(), {Left(FACE_SCREENENV | FACE_ENVMAP | FACE_AFFINE), Right(FACE_AFFINE)})));
    ASSERT_EQ(Load(file), 1) << out;
    Render();
    EXPECT_EQ(At(320 - 40, 240 - 10), 0x00C000u);
    const uint32_t* env = textures[TEX_ENV].pixels;
    EXPECT_EQ(env[128 * 256 + 128] & 0xFFFFFF, 0x00C000u);
}

}  // namespace

namespace {

// Regression: a vertex that no face uses got the normal 0/0 (NaN).
TEST_F(PipelineTest, UnusedVertexKeepsZeroNormal)
{
    bytes_t file = Header(0x200, 1);
    std::vector<float> pos = Wall();
    pos.insert(pos.end(), {7, 7, 100});  // vertex 6: in no face
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(pos, {Left(FACE_ENVMAP), Right(0)})));
    ASSERT_EQ(Load(file), 1) << out;
    Render();
    const model_t* m = static_cast<const model_t*>(scene.objects[0].data);
    for (int c = 0; c < 3; c++) EXPECT_EQ(m->norm[6 * 3 + c], 0.0f);
}

}  // namespace
