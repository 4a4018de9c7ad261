// Scene file loading: header rules, parent words, vertex limits, version-1
// name prefixes, texture sharing, validation of outside data, FreeScene.
#include <gtest/gtest.h>

#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "fixtures.h"

using namespace fx;

namespace {

uint32_t HeaderWord(const zo3d_t& s, int offset)
{
    uint32_t w;
    std::memcpy(&w, s.header + offset, 4);
    return w;
}

bool AllZero(const uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

// One version-2 model of two faces over a 16-unit square, texture `tex`.
bytes_t SquareModel(const char* tex = "", uint32_t flags = 0, uint32_t parent = NO_PARENT)
{
    return Object(OBJ_MODEL, parent, ModelPayload(Square(16), {{0, 1, 2, tex, "", flags}, {0, 2, 3, tex, "", flags}}));
}

class SceneTest : public EngineTest {};

TEST_F(SceneTest, HeaderRules)
{
    struct row_t {
        const char* what;
        bytes_t file;
        int result;
        const char* message;
        bool header_zero;
    };
    bytes_t bad_magic = Header(0x200, 0);
    bad_magic.b[0] = 'X';
    row_t rows[] = {
        {"bad magic", bad_magic, 0, "- no P3D-File!\n", true},
        {"short header", bytes_t().str("ZO3D", 4), 0, "- no P3D-File!\n", true},
        {"version 0x300", Header(0x300, 0), 0, "- p3d-version not supported!\n", true},
        {"version 2, empty", Header(0x200, 0), 1, "", false},
    };
    for (row_t& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Load(r.file), r.result);
        EXPECT_EQ(out, r.message);
        EXPECT_EQ(AllZero(scene.header, SCENE_HEADER_SIZE), r.header_zero);
        FreeScene(&scene);
    }
}

TEST_F(SceneTest, MarkerFixedOnlyWhenAbsent)
{
    // Version 2 with the marker keeps the three reserved words.
    ASSERT_EQ(Load(Header(0x200, 0, SCENE_MARKER, 0xAABBCCDD)), 1);
    EXPECT_EQ(HeaderWord(scene, 16), 0xAABBCCDDu);
    FreeScene(&scene);
    // Without it the marker is written and words 16..27 are zeroed.
    ASSERT_EQ(Load(Header(0x200, 0, 0x12345678, 0xAABBCCDD)), 1);
    EXPECT_EQ(HeaderWord(scene, 12), SCENE_MARKER);
    EXPECT_TRUE(AllZero(scene.header + 16, 12));
    FreeScene(&scene);
    // Version 1 always gets the marker.
    ASSERT_EQ(Load(Header(0x100, 0, SCENE_MARKER, 0xAABBCCDD)), 1);
    EXPECT_TRUE(AllZero(scene.header + 16, 12));
}

TEST_F(SceneTest, ParentWordRules)
{
    // Object 0: parent word without the 0x4242 tag and keys 5: loads as a root
    // without track, and the payload follows the reserved bytes directly.
    bytes_t untagged;
    untagged.i32(OBJ_SUN).i32(5).u32(0x12340000).zeros(24);
    untagged.f32(1).f32(2).f32(3).u16(1).u16(7);  // SUN: pos, lightkind, strength
    std::vector<std::vector<float>> track(7, std::vector<float>{0, 0});
    track[6] = {0, 10};
    bytes_t file = Header(0x200, 4);
    file.append(untagged);
    file.append(SquareModel());
    file.append(SquareModel("", 0, 0x42420001));  // child of object 1
    file.append(Object(OBJ_MODEL, 0x42424242, ModelPayload(Square(4), {{0, 1, 2}}), track));
    ASSERT_EQ(Load(file), 1) << out;
    EXPECT_EQ(scene.objects[0].keys, 0);
    EXPECT_EQ(scene.objects[0].parent, NO_PARENT);
    const sun_t* sun = static_cast<const sun_t*>(scene.objects[0].data);
    EXPECT_EQ(sun->pos[2], 3.0f);
    EXPECT_EQ(sun->strength, 7);
    EXPECT_EQ(ParentIndex(scene.objects[1]), -1);
    EXPECT_EQ(ParentIndex(scene.objects[2]), 1);
    EXPECT_EQ(scene.objects[3].keys, 2);
    EXPECT_EQ(scene.objects[3].dur[1], 10.0f);
}

TEST_F(SceneTest, VertexLimitInBothVersions)
{
    for (uint32_t version : {0x100u, 0x200u}) {
        for (int nverts : {MAX_VERTS, MAX_VERTS + 1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " nverts " << nverts);
            bytes_t model;
            if (version == 0x200) model.i32(OBJ_MODEL).i32(0).u32(NO_PARENT).zeros(24);
            model.i32(nverts).i32(1).zeros(static_cast<std::size_t>(nverts) * 12);
            model.i32(0).i32(1).i32(2).zeros(24);  // vtx, u, v
            if (version == 0x100)
                model.str("", 10);
            else
                model.str("", 15).str("", 15).u32(0);
            bytes_t file = Header(version, 1);
            file.append(model);
            if (nverts == MAX_VERTS) {
                EXPECT_EQ(Load(file), 1) << out;
            } else {
                EXPECT_EQ(Load(file), 0);
                EXPECT_EQ(out, "- too many vertexes! (over 30000)\n");
            }
            FreeScene(&scene);
        }
    }
}

TEST_F(SceneTest, VersionOneNamePrefixes)
{
    WriteSolidBmp("wood.bmp", 8, 8, 0x804020);
    struct row_t {
        const char* name;
        uint32_t flags;
    } rows[] = {{"\x81wood", 0x2}, {"\x94wood", FACE_ENVMAP}, {"wood", 0x1}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.flags);
        bytes_t file = Header(0x100, 1);
        file.i32(3).i32(2);
        for (float f : {0.f, 0.f, 9.f, 1.f, 0.f, 9.f, 0.f, 1.f, 9.f}) file.f32(f);
        file.i32(0).i32(1).i32(2).zeros(24).str(r.name, 10);
        file.i32(0).i32(2).i32(1).zeros(24).str("other", 10);  // only face 0 names the texture
        ASSERT_EQ(Load(file), 1) << out;
        const model_t* m = static_cast<const model_t*>(scene.objects[0].data);
        int wood = FindTexture("wood");
        ASSERT_GT(wood, 0);
        for (int k = 0; k < 2; k++) {
            EXPECT_STREQ(m->faces[k].texname, "wood");
            EXPECT_EQ(m->faces[k].flags, r.flags);
            EXPECT_EQ(m->faces[k].tex, wood);
            EXPECT_EQ(m->faces[k].map, 0);
        }
        EXPECT_EQ(textures[wood].refs, 2);
        FreeScene(&scene);
        EXPECT_EQ(textures[wood].pixels, nullptr);  // released with the scene
    }
}

TEST_F(SceneTest, TexturesAreSharedAndCounted)
{
    WriteSolidBmp("rock.bmp", 16, 16, 0x808080);
    WriteFile("bump.bmp", Bmp8(128, 128, std::vector<uint8_t>(128 * 128, 9)));
    bytes_t file = Header(0x200, 2);
    file.append(
        Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(16), {{0, 1, 2, "rock", "bump"}, {0, 2, 3, "rock", "bump"}})));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(16), {{0, 1, 2, "rock"}, {0, 2, 3, "missing"}})));
    ASSERT_EQ(Load(file), 1) << out;
    int rock = FindTexture("rock"), bump = FindTexture("bump");
    ASSERT_GT(rock, 2);
    ASSERT_GT(bump, 2);
    EXPECT_EQ(textures[rock].refs, 3);
    EXPECT_EQ(textures[bump].refs, 2);
    EXPECT_EQ(textures[bump].texel_bytes, 1);
    const model_t* m = static_cast<const model_t*>(scene.objects[1].data);
    EXPECT_EQ(m->faces[1].tex, 0);  // a missing texture shows the standard one
    FreeScene(&scene);
    EXPECT_EQ(textures[rock].pixels, nullptr);
    EXPECT_EQ(textures[bump].pixels, nullptr);
    EXPECT_EQ(FindTexture("rock"), 0);
}

TEST_F(SceneTest, RejectsMalformedScenes)
{
    auto with = [](int32_t count, std::vector<bytes_t> objects) {
        bytes_t f = Header(0x200, count);
        for (auto& o : objects) f.append(o);
        return f;
    };
    bytes_t truncated = with(1, {SquareModel()});
    truncated.b.resize(truncated.b.size() - 5);
    bytes_t huge_faces;  // nfaces claims more than the file holds
    huge_faces.i32(OBJ_MODEL).i32(0).u32(NO_PARENT).zeros(24).i32(3).i32(0x7FFFFFFF).zeros(36);
    bytes_t huge_keys;  // a track longer than the file
    huge_keys.i32(OBJ_SUN).i32(0x10000000).u32(NO_PARENT).zeros(24).zeros(16);
    bytes_t link;  // SHADOW LINK naming a model as its shadow
    link.i32(OBJ_SHADOWLINK).i32(0).u32(NO_PARENT).zeros(24).i32(0).i32(0);
    bytes_t shadow_far;  // SHADOW whose target does not exist
    shadow_far.i32(OBJ_SHADOW).i32(0).u32(NO_PARENT).zeros(24).zeros(48).i32(7);
    bytes_t bump_fwd;  // BUMP naming a model after it
    bump_fwd.i32(OBJ_BUMP).i32(0).u32(NO_PARENT).zeros(24).i32(1);
    bytes_t light;
    light.i32(OBJ_LIGHT).i32(0).u32(NO_PARENT).zeros(24);
    // A name loaded as face 0's 8-bit map is face 1's texture: no 32-bit texels.
    bytes_t map_as_tex = Object(OBJ_MODEL, NO_PARENT,
                                ModelPayload(Square(2), {{0, 1, 2, "", "map8", FACE_TWOMAP}, {0, 2, 3, "map8", ""}}));
    WriteFile("map8.bmp", Bmp8(128, 128, std::vector<uint8_t>(128 * 128, 1)));
    WriteFile("small8.bmp", Bmp8(64, 64, std::vector<uint8_t>(64 * 64, 1)));  // read as 128 x 128
    // A BUMP over a model with a corner past its vertices: the bump set-up
    // computes the model's normals during the load.
    WriteSolidBmp("rock.bmp", 128, 128, 0x808080);
    bytes_t bump0;
    bump0.i32(OBJ_BUMP).i32(0).u32(NO_PARENT).zeros(24).i32(0);
    auto bumped = [&](int32_t corner) {
        bytes_t model =
            Object(OBJ_MODEL, NO_PARENT,
                   ModelPayload(Square(16), {{0, 1, 2, "rock", "map8", FACE_SKIP}, {0, 2, corner, "rock", "map8"}}));
        bytes_t f = Header(0x200, 2);
        return f.append(model).append(bump0);
    };
    bytes_t v1_bad = Header(0x100, 1);  // version 1: a corner past the vertices
    v1_bad.i32(3).i32(1).zeros(36).i32(0).i32(1).i32(7).zeros(24).str("", 10);
    auto two_map = [](const char* map, uint32_t flags) {
        return Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {{0, 1, 2, "", map, FACE_TWOMAP | flags}}));
    };

    // A bump whose model names a map that is not there.
    auto bump_without_map = [&] {
        bytes_t model = Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(16), {{0, 1, 2, "rock", "gone"}}));
        bytes_t f = Header(0x200, 2);
        return f.append(model).append(bump0);
    };

    struct row_t {
        const char* what;
        bytes_t file;
        const char* message;      // start of the line printed
        const char* blamed = "";  // the texture or map named as the cause
    } rows[] = {
        {"too many objects", Header(0x200, 101), "- too many objects!"},
        {"negative count", Header(0x200, -1), "- too many objects!"},
        {"truncated", truncated, "- "},
        {"faces beyond the file", with(1, {huge_faces}), "- bad model size!"},
        {"track beyond the file", with(1, {huge_keys}), "- p3d-file too short!"},
        {"vertex index", with(1, {Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {{0, 1, 4}}))}),
         "- bad scene: object 0 face 0 vertex 4"},
        {"negative vertex index", with(1, {Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {{-1, 1, 2}}))}),
         "- bad scene"},
        {"vertex index far out under a bump", bumped(0x20000000),
         "- bad scene: object 0 face 1 vertex 536870912 out of range!"},
        {"vertex index whose triple overflows, under a bump", bumped(0x55555556),
         "- bad scene: object 0 face 1 vertex 1431655766 out of range!"},
        {"version 1 vertex index", v1_bad, "- bad scene: object 0 face 0 vertex 7 out of range!"},
        {"parent out of range", with(1, {SquareModel("", 0, 0x42420005)}), "- bad scene: object 0 has no parent"},
        {"parent loop", with(2, {SquareModel("", 0, 0x42420001), SquareModel("", 0, 0x42420000)}),
         "- bad scene: parent loop"},
        {"self parent", with(1, {SquareModel("", 0, 0x42420000)}), "- bad scene: parent loop"},
        {"link to wrong kinds", with(2, {SquareModel(), link}), "- bad scene: shadow link"},
        {"shadow target", with(1, {shadow_far}), "- bad scene: shadow 0"},
        {"bump before its model", with(2, {bump_fwd, SquareModel()}), "- bump names no model"},
        {"light", with(1, {light}), "- unknown object!"},
        {"kind 9", with(1, {Object(9, NO_PARENT, bytes_t())}), "- unknown object!"},
        {"an 8-bit map as a texture", with(1, {map_as_tex}), "- bad scene: object 0 face 1 texture", "map8.bmp"},
        {"8-bit map for a 32-bit map mode", with(1, {two_map("map8", FACE_MAPADD32)}), "- bad scene", "map8.bmp"},
        {"8-bit map too small", with(1, {two_map("small8", 0)}), "- bad scene", "small8.bmp"},
        {"a bump whose map is missing", bump_without_map(), "- bump model has no 8-bit map!", "gone.bmp"},
        {"model without faces", with(1, {Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {}))}),
         "- bad model size!"},
    };
    for (row_t& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Load(r.file), 0);
        EXPECT_EQ(out.rfind(r.message, 0), 0u) << out;
        EXPECT_STREQ(SceneProblemFile(), r.blamed);
        EXPECT_EQ(FreeScene(&scene), 1);
    }
    EXPECT_STREQ(TextureProblem("gone.bmp"), "not found");
}

// Texture coordinates are texels of the picture file: on a texture the
// loader scaled to powers of two they point at the same spot of it.
TEST_F(SceneTest, TextureCoordinatesFollowAScaledTexture)
{
    WriteSolidBmp("odd.bmp", 220, 193, 0x336699);
    WriteSolidBmp("even.bmp", 64, 64, 0x336699);
    // u runs down the rows, v across them.
    face_spec_t odd{0, 1, 2, "odd", "", 0, {0, 193, 96.5f}, {0, 220, 110}};
    face_spec_t even{0, 2, 3, "even", "", 0, {0, 64, 32}, {0, 64, 16}};
    bytes_t file = Header(0x200, 1);
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {odd, even})));
    ASSERT_EQ(Load(file), 1) << out;
    const model_t* m = static_cast<const model_t*>(scene.objects[0].data);
    const texture_t& t = textures[m->faces[0].tex];
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 256);
    const float want_u[3] = {0, 256, 128}, want_v[3] = {0, 256, 128};
    for (int j = 0; j < 3; j++) {
        EXPECT_FLOAT_EQ(m->faces[0].u[j], want_u[j]) << j;
        EXPECT_FLOAT_EQ(m->faces[0].v[j], want_v[j]) << j;
        EXPECT_EQ(m->faces[1].u[j], even.u[j]) << j;  // a texture loaded as it is keeps them
        EXPECT_EQ(m->faces[1].v[j], even.v[j]) << j;
    }
    EXPECT_STREQ(SceneProblemFile(), "");
}

TEST_F(SceneTest, TwoMapFacesWithUsableMapsLoad)
{
    WriteFile("map8.bmp", Bmp8(128, 128, std::vector<uint8_t>(128 * 128, 1)));
    WriteSolidBmp("map32.bmp", 64, 64, 0x10);   // not 8-bit: held as 32-bit texels
    WriteSolidBmp("wide.bmp", 640, 480, 0x10);  // addressed as 2 x 2, inside its texels
    for (const char* map : {"map8", "map32"}) {
        SCOPED_TRACE(map);
        uint32_t mode = std::strcmp(map, "map8") ? FACE_MAPSUB32 : FACE_MAPSUB;
        bytes_t file = Header(0x200, 1);
        file.append(
            Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(2), {{0, 1, 2, "wide", map, FACE_TWOMAP | mode}})));
        EXPECT_EQ(Load(file), 1) << out;
        FreeScene(&scene);
    }
}

TEST_F(SceneTest, FreeSceneZeroesHeader)
{
    bytes_t file = Header(0x200, 2);
    std::vector<std::vector<float>> track(7, std::vector<float>{1, 2, 3});
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(4), {{0, 1, 2}}), track));
    bytes_t zs;
    zs.i32(OBJ_ZSHADOW).i32(0).u32(NO_PARENT).zeros(24).zeros(28);
    file.append(zs);
    ASSERT_EQ(Load(file), 1) << out;
    EXPECT_EQ(SceneCount(scene), 2);
    EXPECT_EQ(FreeScene(&scene), 1);
    EXPECT_EQ(SceneCount(scene), 0);
    EXPECT_TRUE(AllZero(scene.header, SCENE_HEADER_SIZE));
    EXPECT_EQ(scene.objects, nullptr);
}

TEST_F(SceneTest, LoadSceneReadsNamedFile)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadScene(&scene, "absent.p3d"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "- file not found!\n");
    WriteFile("s.p3d", [] {
        bytes_t f = Header(0x200, 1);
        f.append(SquareModel());
        return f;
    }());
    EXPECT_EQ(LoadScene(&scene, "s.p3d"), 1);
    EXPECT_EQ(SceneCount(scene), 1);
    EXPECT_STREQ(objnames[OBJ_SHADOWLINK], "SHADOW LINK");
}

}  // namespace

namespace {

// Regression: a version-1 file whose second object has too many vertices
// used to drop the object count, so the first object (and its texture
// reference) was never freed.
TEST_F(SceneTest, VersionOneOverflowLeavesEarlierObjectsToFreeScene)
{
    WriteSolidBmp("wood.bmp", 8, 8, 0x804020);
    bytes_t file = Header(0x100, 2);
    file.i32(3).i32(1);
    for (float f : {0.f, 0.f, 9.f, 1.f, 0.f, 9.f, 0.f, 1.f, 9.f}) file.f32(f);
    file.i32(0).i32(1).i32(2).zeros(24).str("wood", 10);
    file.i32(MAX_VERTS + 1).i32(1);
    EXPECT_EQ(Load(file), 0);
    int wood = FindTexture("wood");
    ASSERT_GT(wood, 0);
    EXPECT_EQ(textures[wood].refs, 1);
    EXPECT_EQ(SceneCount(scene), 2);
    EXPECT_EQ(FreeScene(&scene), 1);
    EXPECT_EQ(textures[wood].pixels, nullptr);
}

class StandardTextureTest : public EngineTest {
protected:
    void BeforeInit() override { WriteSolidBmp("standard.bmp", side, side, 0x00AA00); }
    int side = 64;
};

class OddStandardTextureTest : public StandardTextureTest {
protected:
    void BeforeInit() override
    {
        side = 100;
        StandardTextureTest::BeforeInit();
    }
};

TEST_F(StandardTextureTest, LoadedFromFile)
{
    EXPECT_EQ(textures[TEX_STANDARD].width, 64);
    EXPECT_EQ(textures[TEX_STANDARD].pixels[0], 0x00AA00u);
}

// Regression: a standard.bmp the rasteriser cannot address with its masks is
// replaced by the made-up standard texture.
TEST_F(OddStandardTextureTest, ReplacedByTheMadeUpOne)
{
    EXPECT_EQ(textures[TEX_STANDARD].width, 128);
    EXPECT_EQ(textures[TEX_STANDARD].pixels[1], 2u);
}

}  // namespace
