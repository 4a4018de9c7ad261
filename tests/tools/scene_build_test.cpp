/*
 * Tests the path from a scene description in text to the outro's scene and keyframe files. One
 * test parses and validates a description, writes both files in memory, loads them with the engine
 * and compares the result with the parsed form. The others need no engine and stop at the parsed
 * form: they look at the vertices, faces, error texts and warnings that descriptions give, with
 * OBJ meshes and textures read from temporary folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/keyframes.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/imagefile.h"
#include "tools/scene_desc.h"

namespace {

// Every kind of object the builder writes, with a parent chain, tracks and a camera.
constexpr const char* kDesc = R"(
model ground            # 0
  plane 100 80 2 2
  texture checker spot
  flags shadowed twomap
  key 0 1 2 3
end
model ball              # 1
  sphere 10 6 4
  texture marble
  flags envmap caster
  parent ground
  key 0 0 10 0 0 0 0
  key 5 5 10 0 90 0 45
  key 2.5 -5 12 1 180 10 0
end
sun light               # 2
  at 100 200 -50
  light 2 77
end
particle sparks         # 3
  type 4
  count 50
  at 1 2 3
  dir 0 1 0
end
shadow caster           # 4
  at 0 50 0
  mode 3
  scale 1.5
  target ball
end
shadowlink link         # 5
  target ground
  shadow caster
end
zshadow spot            # 6
  at 5 60 5
  angles 90 0 0
  zoom 2
end
camera
  key 0 0 10 -100
  key 30 50 20 -80
  target 0 0 0 0
  target 30 1 2 3 15
end
)";

// The engine starts in a folder of its own that holds the flare picture it needs.
struct Engine : testing::Test {
    support::temp_folder_t dir{"vusk_scene_build_test", true};
    void SetUp() override
    {
        ASSERT_TRUE(dir.made());
        const std::vector<uint32_t> glow(16 * 16, 0x808080);
        ASSERT_EQ(WriteBMP24("lens.bmp", glow.data(), 16, 16), 1);
        // The rounding mode belongs to the thread, not to the engine, so TearDown has to set it
        // back or the tests run afterwards would round downwards too.
        std::fesetround(FE_DOWNWARD);
        ASSERT_EQ(InitEngine(640, 480), 1);
    }
    void TearDown() override
    {
        FreeEngine();
        std::fesetround(FE_TONEAREST);
    }
};

// Compares the loaded scene with the parsed description first, then single values with the numbers
// written in kDesc. The second part catches a value the parser itself got wrong, which a
// comparison with d would not show.
TEST_F(Engine, BuiltSceneAndKeyframesLoadBackAsDescribed)
{
    scene_desc_t d;
    std::string error;
    ASSERT_TRUE(ParseSceneDesc(kDesc, ".", d, error)) << error;
    ASSERT_TRUE(ValidateSceneDesc(d, error)) << error;

    zo3d_t scene{};
    const std::vector<uint8_t> file = WriteSceneFile(d);
    ASSERT_EQ(LoadSceneFromMemory(&scene, file), 1);
    ASSERT_EQ(SceneCount(scene), static_cast<int32_t>(d.objects.size()));
    for (size_t i = 0; i < d.objects.size(); ++i) {
        // Objects are paired by position: the file keeps the order of the blocks in kDesc, which
        // is also why the checks further down can use the numbers noted beside each block.
        const desc_object_t& want = d.objects[i];
        const object3d_t& got = scene.objects[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.keys, static_cast<int32_t>(want.keys.size()));
        EXPECT_EQ(ParentIndex(got), want.parent.empty() ? -1 : 0);
        for (size_t k = 0; k < want.keys.size(); ++k) {
            for (int c = 0; c < 6; ++c) EXPECT_EQ(got.chan[c][k], want.keys[k].value[c]);
            if (k > 0) {
                EXPECT_EQ(got.dur[k], want.keys[k].dur);
            }
        }
        if (want.kind == OBJ_MODEL) {
            const auto* m = static_cast<const model_t*>(got.data);
            // pos is a flat list of x, y, z, so n vertices make 3 * n floats. Both counts must
            // match before the comparisons below, which walk the two sides in step.
            ASSERT_EQ(m->nverts * 3, static_cast<int32_t>(want.pos.size()));
            ASSERT_EQ(m->nfaces, static_cast<int32_t>(want.faces.size()));
            EXPECT_EQ(std::memcmp(m->pos, want.pos.data(), want.pos.size() * sizeof(float)), 0);
            for (int f = 0; f < m->nfaces; ++f) {
                const face_t& gf = m->faces[f];
                const desc_face_t& wf = want.faces[size_t(f)];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(gf.vtx[c], wf.vtx[c]);
                    EXPECT_EQ(gf.u[c], wf.u[c]);
                    EXPECT_EQ(gf.v[c], wf.v[c]);
                }
                EXPECT_EQ(gf.texname, wf.texname);
                EXPECT_EQ(gf.mapname, wf.mapname);
                EXPECT_EQ(gf.flags, wf.flags);
            }
        }
    }
    const auto* sun = static_cast<const sun_t*>(scene.objects[2].data);
    EXPECT_EQ(sun->pos[1], 200.0f);
    EXPECT_EQ(sun->lightkind, 2);
    EXPECT_EQ(sun->strength, 77);
    const auto* ps = static_cast<const partsys_t*>(scene.objects[3].data);
    EXPECT_EQ(ps->kind, 4);
    EXPECT_EQ(ps->count, 50);
    EXPECT_EQ(ps->origin[2], 3.0f);
    EXPECT_EQ(ps->dir[1], 1.0f);
    const auto* sh = static_cast<const shadow_t*>(scene.objects[4].data);
    EXPECT_EQ(sh->mode, 3);
    EXPECT_EQ(sh->scale, 1.5f);
    // Names in the description become object indices in the file: ball is object 1, and link below
    // gets ground as 0 and caster as 4.
    EXPECT_EQ(sh->target, 1);
    const auto* link = static_cast<const shadowlink_t*>(scene.objects[5].data);
    EXPECT_EQ(link->target, 0);
    EXPECT_EQ(link->shadow, 4);
    const auto* zs = static_cast<const zshadow_t*>(scene.objects[6].data);
    EXPECT_EQ(zs->zoom, 2.0f);
    // The description gives 90 degrees and the engine holds radians. The conversion rounds, hence
    // a comparison that allows a few units in the last place.
    EXPECT_FLOAT_EQ(zs->angles[0], std::numbers::pi_v<float> / 2);
    FreeScene(&scene);

    campath_t path{};
    ASSERT_EQ(LoadKeyframesFromMemory(&path, WriteKeyframeFile(d)), 1);
    ASSERT_EQ(path.camkeys, 2);
    ASSERT_EQ(path.tgtkeys, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(path.x[k], d.camera[size_t(k)].x);
        EXPECT_EQ(path.z[k], d.camera[size_t(k)].z);
        EXPECT_EQ(path.ty[k], d.target[size_t(k)].y);
        EXPECT_EQ(path.roll[k], d.target[size_t(k)].roll);
    }
    // A key's first number is a duration, counted from the key before it, so keys of 0 and 30 end
    // the path at 0 + 30 = 30.
    EXPECT_EQ(path.dur[1], 30.0f);
    EXPECT_EQ(path.tdur[1], 30.0f);
    EXPECT_EQ(path.end, 30.0f);
}

// Seen from outside, every generated face must pass the rasteriser's facing
// test: minus the triple product of its corners seen from a point outside.
TEST(SceneBuild, GeneratedFacesFaceOutwards)
{
    for (const char* gen :
         {"box 10 20 30", "sphere 10 12 8", "torus 20 5 16 8", "cylinder 5 10 12", "plane 40 40 4 4"}) {
        scene_desc_t d;
        std::string error;
        const std::string text =
            std::string("model m\n  ") + gen + "\nend\ncamera\n key 0 0 0 0\n target 0 0 0 0\nend\n";
        ASSERT_TRUE(ParseSceneDesc(text, ".", d, error)) << error;
        const desc_object_t& o = d.objects[0];
        for (const desc_face_t& f : o.faces) {
            const float* a = &o.pos[3 * size_t(f.vtx[0])];
            const float* b = &o.pos[3 * size_t(f.vtx[1])];
            const float* c = &o.pos[3 * size_t(f.vtx[2])];
            float centre[3], eye[3];
            float n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                          (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                          (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // len is twice the face's area. Where two corners of a face meet, the cross product
            // has no direction and the division by len below would give nothing usable.
            if (len < 1e-4f) continue;  // a sliver at a pole
            for (int k = 0; k < 3; ++k) {
                centre[k] = (a[k] + b[k] + c[k]) / 3;
                eye[k] = centre[k] - n[k] / len * 50;  // drawn faces have (b-a)x(c-a) pointing away from the eye
            }
            // the eye must lie outside: farther from the model's centre than the face
            const float de = std::hypot(eye[0], eye[1], eye[2]), dc = std::hypot(centre[0], centre[1], centre[2]);
            EXPECT_GT(de, dc) << gen;
        }
    }
}

TEST(SceneBuild, ErrorsNameTheLine)
{
    struct bad_t {
        const char* desc;
        const char* error_start;
    };
    const bad_t cases[] = {
        {"model a\n box 1 1\nend\n", "line 2: 'box' takes 3 numbers"},
        {"model a\n box 1 1 x\nend\n", "line 2: 'x' is not a number"},
        {"model a\n sphere 1 8 8\n flags shiny\nend\n", "line 3: unknown face flag 'shiny'"},
        {"model a\nend\n", "line 2: model 'a' has no faces"},
        {"light a\nend\n", "line 1: expected an object"},
        {"model a\n box 1 1 1\n", "line 2: the last block has no 'end'"},
        {"shadow s\n target nobody\nend\ncamera\n key 0 0 0 0\n target 0 0 0 0\nend\n",
         "line 1: target 'nobody' is not an object"},
        {"sun s\nend\nshadow t\n target s\nend\ncamera\n key 0 0 0 0\n target 0 0 0 0\nend\n",
         "line 3: target 's' is not a MODEL"},
        {"model a\n box 1 1 1\n parent b\nend\nmodel b\n box 1 1 1\n parent a\nend\ncamera\n key 0 0 0 0\n "
         "target 0 0 0 0\nend\n",
         "line 1: 'a' is its own ancestor"},
        {"model a\n box 1 1 1\n texture averyveryverylongname\nend\ncamera\n key 0 0 0 0\n target 0 0 0 0\nend\n",
         "line 1: texture names have at most 14"},
        {"model a\n box 1 1 1\nend\n", "line 0: the camera needs"},
        // Each kind's lines: ranges, word counts, lines of another kind.
        {"model a\n sphere 1 2 8\nend\n", "line 2: sphere needs 3..256 segments and 2..256 rings"},
        {"model a\n torus 5 0 8 8\nend\n", "line 2: the radii must be positive"},
        {"model a\n plane 10 10 171 2\nend\n", "line 2: a plane needs 1..170 cells each way"},
        {"model a\n cylinder 1 2 300\nend\n", "line 2: cylinder needs 3..256 segments"},
        {"model a\n box 1 1 1\n texsize 0 32\nend\n", "line 3: texture sizes must be positive"},
        {"model a\n box 1 1 1\n mapping bogus\nend\n",
         "line 3: mapping is planar, spherical or cylindrical, not 'bogus'"},
        {"model a\n box 1 1 1\n key -1 0 0 0\nend\n", "line 3: a key's duration must not be negative"},
        {"model a\n box 1 1 1\n at 1 2 3\nend\n", "line 3: a model does not take 'at'"},
        {"model a\n texture t m x\nend\n", "line 2: a model does not take 'texture'"},
        {"sun s\n box 1 1 1\nend\n", "line 2: 'box' does not belong in SUN"},
        {"particle p\n count 5 5\nend\n", "line 2: 'count' does not belong in PARTICLE"},
        {"bump b\n at 1 2 3\nend\n", "line 2: 'at' does not belong in BUMP"},
        {"sun s\n light 2 x\nend\n", "line 2: 'x' is not a whole number"},
        {"camera\n key 0 0 0 0\n roll 1\nend\n", "line 3: camera takes 'key DUR X Y Z' and 'target DUR X Y Z [ROLL]'"},
        {"sun s\nend\nsun s\nend\n", "line 3: a second object named 's'"},
        {"sun\nend\n", "line 1: 'sun' takes a name"},
        {"bump b\n model nobody\nend\ncamera\n key 0 0 0 0\n target 0 0 0 0\nend\n",
         "line 1: model 'nobody' is not an object"},
    };
    for (const bad_t& c : cases) {
        scene_desc_t d;
        std::string error;
        // Both steps share one error string. Validating runs only when parsing succeeded, so error
        // holds the text of whichever step refused.
        const bool ok = ParseSceneDesc(c.desc, ".", d, error) && ValidateSceneDesc(d, error);
        EXPECT_FALSE(ok) << c.desc;
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the expected text; whatever follows is not compared.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << "got: " << error;
    }
}

// The model lines that change the faces the generators make, each against
// the plain box: an offset moves the vertices made after it, a flip turns
// every face round, a mapping's repeats scale its texture coordinates.
TEST(SceneBuild, OffsetFlipAndRepeatChangeTheFaces)
{
    // `before` goes in front of the box line because an offset acts on the vertices made after it.
    // The descriptions have no camera, which is enough here since they are parsed but not
    // validated.
    auto parse = [](const std::string& before, const char* mapping) {
        scene_desc_t d;
        std::string error;
        const std::string text = "model m\n" + before + " box 2 2 2\n " + mapping + "\nend\n";
        EXPECT_TRUE(ParseSceneDesc(text, ".", d, error)) << error;
        // A lambda that returns a value cannot use the ASSERT macros, so a parse without objects
        // hands back an empty one, and the assertion on plain.faces stops the test.
        return d.objects.empty() ? desc_object_t{} : d.objects[0];
    };
    const desc_object_t plain = parse("", "mapping planar");
    const desc_object_t moved = parse(" offset 10 0 -5\n", "mapping planar");
    const desc_object_t flipped = parse(" flip\n", "mapping planar");
    const desc_object_t repeated = parse("", "mapping planar 2 3");
    ASSERT_FALSE(plain.faces.empty());
    ASSERT_EQ(moved.pos.size(), plain.pos.size());
    // The index modulo 3 tells the axis: 0 is x and gains 10, 1 is y and stays, 2 is z and loses
    // 5. A vertex at (1, 1, 1) would become (11, 1, -4).
    for (size_t i = 0; i < plain.pos.size(); ++i)
        EXPECT_EQ(moved.pos[i], plain.pos[i] + (i % 3 == 0 ? 10.0f : i % 3 == 2 ? -5.0f : 0.0f)) << i;
    ASSERT_EQ(flipped.faces.size(), plain.faces.size());
    ASSERT_EQ(repeated.faces.size(), plain.faces.size());
    for (size_t f = 0; f < plain.faces.size(); ++f) {
        const desc_face_t &p = plain.faces[f], &fl = flipped.faces[f], &r = repeated.faces[f];
        // Corner 0 stays and the other two change places: (a, b, c) becomes (a, c, b), the same
        // triangle turning the opposite way.
        EXPECT_EQ(fl.vtx[0], p.vtx[0]);
        EXPECT_EQ(fl.vtx[1], p.vtx[2]);
        EXPECT_EQ(fl.vtx[2], p.vtx[1]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(r.u[c], p.u[c] * 3) << f;  // u runs along the rows: the second repeat
            EXPECT_EQ(r.v[c], p.v[c] * 2) << f;
        }
    }
}

}  // namespace

namespace {

// A Wavefront quad with texture coordinates becomes a fan of two triangles
// whose corners carry the file's coordinates scaled to the texture size.
TEST(SceneBuild, ObjMeshesLoadWithTheirTextureCoordinates)
{
    const support::temp_folder_t folder("vusk_scene_obj_test");
    const std::filesystem::path& dir = folder.path();
    {
        std::FILE* f = std::fopen((dir / "quad.obj").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "# a unit quad\nv 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n",
            f);
        std::fclose(f);
    }
    scene_desc_t d;
    std::string error;
    const char* text = "model q\n  obj quad.obj 10\n  texture t\n  texsize 64 32\nend\n";
    ASSERT_TRUE(ParseSceneDesc(text, dir.string(), d, error)) << error;
    const desc_object_t& o = d.objects[0];
    ASSERT_EQ(o.pos.size(), 12u);
    EXPECT_EQ(o.pos[3], 10.0f);  // scaled
    ASSERT_EQ(o.faces.size(), 2u);
    // The first corner is the file's vertex 1 with vt (0, 0): column 0, and
    // row (1 - 0) * 32 since OBJ counts rows from the bottom.
    EXPECT_EQ(o.faces[0].vtx[0], 0);
    // The axes change places on the way: the first number of a vt ends up in v and the second,
    // counted from the other end, in u.
    EXPECT_EQ(o.faces[0].v[0], 0.0f);
    EXPECT_EQ(o.faces[0].u[0], 32.0f);

    const char* bad = "model q\n  obj quad.obj\n  obj missing.obj\nend\n";
    EXPECT_FALSE(ParseSceneDesc(bad, dir.string(), d, error));
    EXPECT_EQ(error.rfind("line 3: cannot open", 0), 0u) << error;
}

TEST(SceneBuild, HeightfieldRisesAndPlaneStaysFlat)
{
    scene_desc_t d;
    std::string error;
    ASSERT_TRUE(ParseSceneDesc("model h\n  heightfield 100 100 8 8 30 7\nend\nmodel p\n  plane 100 100 8 8\nend\n", ".",
                               d, error))
        << error;
    float hmax = 0, pmax = 0;
    // Starts at 1 and steps by 3 to read only the y of each vertex, which is the height.
    for (size_t i = 1; i < d.objects[0].pos.size(); i += 3) hmax = std::max(hmax, std::fabs(d.objects[0].pos[i]));
    for (size_t i = 1; i < d.objects[1].pos.size(); i += 3) pmax = std::max(pmax, std::fabs(d.objects[1].pos[i]));
    // The fifth number of the heightfield line, 30, bounds the height; the lower limit of 5 makes
    // a field that stayed nearly flat fail.
    EXPECT_GT(hmax, 5.0f);
    EXPECT_LE(hmax, 30.0f);
    EXPECT_EQ(pmax, 0.0f);
    EXPECT_EQ(d.objects[0].faces.size(), 8u * 8u * 2u);
}

// OBJ polygons: cut into triangles that cover exactly the polygon, in its
// own plane and turning its way; a convex one keeps the fan of corner 1.
TEST(SceneBuild, ObjPolygonsAreCutByEarClipping)
{
    const support::temp_folder_t folder("vusk_scene_ear_test");
    const std::filesystem::path& dir = folder.path();
    struct poly_t {
        const char* what;
        std::vector<std::array<float, 2>> corners;  // in the polygon's plane
        // 0 marks a convex polygon: its area is not compared, and the exact fan of triangles is
        // checked instead.
        float area;
    };
    std::vector<poly_t> polys;
    polys.push_back({"convex pentagon", {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, 0});
    // A foot of 4 x 1 and an upright of 1 x 2 above it: 4 + 2 = 6.
    polys.push_back({"L shape (one reflex corner)", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}, 6});
    // A bar of 7 x 1 carries teeth 2 high that are 3, 1 and 1 wide: 7 + 6 + 2 + 2 = 17.
    polys.push_back({"comb (reflex corners in a row)",
                     {{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {0, 3}},
                     17});
    // A ring of 33 outer and 33 inner corners joined by a cut, as modellers
    // export a washer: 66 corners, the hole must stay open.
    poly_t ring{"66-corner ring", {}, 0};
    const float kPi = 3.14159265f;
    // Both loops include 0 and 32, the same point of the circle up to rounding, so each ring
    // closes on itself. The inner one runs backwards, which keeps the inside of the polygon on the
    // same side along the cut and round the hole.
    for (int i = 0; i <= 32; ++i)
        ring.corners.push_back({4 * std::cos(2 * kPi * i / 32), 4 * std::sin(2 * kPi * i / 32)});
    for (int i = 32; i >= 0; --i)
        ring.corners.push_back({2 * std::cos(2 * kPi * i / 32), 2 * std::sin(2 * kPi * i / 32)});
    // A 32-sided polygon of radius r covers 0.5 * 32 * r * r * sin(2 pi / 32). The difference for
    // radii 4 and 2 is about 37.46; with the hole filled it would be about 49.94.
    ring.area = 0.5f * 32 * (16 - 4) * std::sin(2 * kPi / 32);
    polys.push_back(ring);
    // Planes: x-y seen from +z, x-z seen from -y, and a tilted one.
    auto place = [](int plane, float a, float b) -> std::array<float, 3> {
        // Each placement keeps lengths and so areas: in the tilted one 0.6 and 0.8 give 0.36 +
        // 0.64 = 1. One area per polygon therefore serves all three planes.
        if (plane == 0) return {a, b, 0};
        if (plane == 1) return {a, 0, -b};
        return {a, b * 0.6f, b * 0.8f};
    };
    for (const poly_t& poly : polys)
        for (int plane = 0; plane < 3; ++plane) {
            SCOPED_TRACE(std::string(poly.what) + ", plane " + std::to_string(plane));
            std::string obj;
            for (const auto& c : poly.corners) {
                const auto q = place(plane, c[0], c[1]);
                // std::to_string writes six decimals, so the ring's corners reach the file
                // slightly rounded, and the area below needs a tolerance.
                obj += "v " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + "\n";
            }
            obj += "f";
            for (size_t i = 0; i < poly.corners.size(); ++i) obj += " " + std::to_string(i + 1);
            obj += "\n";
            std::FILE* f = std::fopen((dir / "poly.obj").string().c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(obj.c_str(), f);
            std::fclose(f);
            scene_desc_t d;
            std::string error;
            ASSERT_TRUE(ParseSceneDesc("model p\n  obj poly.obj\n  mapping planar\nend\n", dir.string(), d, error))
                << error;
            const desc_object_t& o = d.objects[0];
            ASSERT_EQ(o.faces.size(), poly.corners.size() - 2);
            // The polygon's own normal (Newell), to which every face must turn.
            float n[3] = {0, 0, 0};
            const size_t count = poly.corners.size();
            // Relies on the loader keeping the file's vertices in their order, so that corner i of
            // the polygon is vertex i of the object.
            auto P = [&](size_t i) { return &o.pos[3 * i]; };
            // Sums over all edges, because the cross product at a single corner would point the
            // wrong way if that corner were reflex. The modulo adds the edge from the last corner
            // back to the first.
            for (size_t i = 0; i < count; ++i) {
                const float *a = P(i), *b = P((i + 1) % count);
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            float total = 0;
            for (size_t k = 0; k < o.faces.size(); ++k) {
                const desc_face_t& face = o.faces[k];
                // Faces are stored turning the other way (corners 0, 2, 1).
                const float *a = P(size_t(face.vtx[0])), *b = P(size_t(face.vtx[2])), *c = P(size_t(face.vtx[1]));
                const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const float x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
                // The cross product measured along the unit normal is twice the face's area,
                // positive when the face turns the polygon's way. Corners (0, 0), (4, 0), (4, 1)
                // in the plane give 4, so an area of 2.
                const float along =
                    (x[0] * n[0] + x[1] * n[1] + x[2] * n[2]) / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                EXPECT_GE(along, -1e-4f) << "face " << k << " turns the other way";
                // With no face allowed to turn back, a triangle laid across a notch or the hole
                // has nothing to cancel it and makes the sum too large.
                total += along / 2;
                if (poly.area == 0) {  // convex: the fan of corner 0 as before
                    // Face k joins corners 0, k + 1 and k + 2 and is stored as 0, k + 2, k + 1;
                    // face 0 of the pentagon is therefore 0, 2, 1.
                    EXPECT_EQ(face.vtx[0], 0);
                    EXPECT_EQ(face.vtx[2], int32_t(k + 1));
                    EXPECT_EQ(face.vtx[1], int32_t(k + 2));
                }
            }
            if (poly.area > 0) {
                EXPECT_NEAR(total, poly.area, 1e-3f * poly.area);
            }
        }
}

TEST(SceneBuild, ObjFilesThatCannotBeUsedAreRefusedAndFlatOnesWarned)
{
    const support::temp_folder_t folder("vusk_scene_objbad_test");
    const std::filesystem::path& dir = folder.path();
    // Writes in binary mode and by length, because some of the contents hold zero bytes, at which
    // a C string would end.
    auto save = [&](const char* name, const std::string& bytes) {
        std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 2 3 4\n";
    save("plain.obj", quad);
    // The UTF-8 byte order mark in front must not disturb the first line: the row for this file
    // expects the same two faces and no warning.
    save("bom.obj", "\xEF\xBB\xBF" + quad);
    std::string utf16 = "\xFF\xFE";
    // An ASCII character followed by a zero byte is its little-endian UTF-16 form, matching the
    // mark FF FE in front.
    for (char c : quad) utf16 += std::string{c, '\0'};
    save("utf16.obj", utf16);
    // The length has to be given: 8 characters of text and 3 bytes after them. Without it the
    // string would stop at the zero byte.
    save("binary.obj", std::string("v 0 0 0\n\0\x01\x02", 11));
    struct case_t {
        const char* desc;
        const char* error;    // null: builds
        const char* warning;  // null: none
    };
    // 1e40 is well formed but too large for a float, whose largest value is about 3.4e38, and is
    // refused in the same words as nan. A missing vt, by contrast, only warns, and a mapping line
    // makes even that warning go away.
    const case_t cases[] = {
        {"model m\n  obj plain.obj 0\nend\n", "line 2: the scale of a mesh must not be 0", nullptr},
        {"model m\n  obj plain.obj nan\nend\n", "line 2: 'nan' is not a number", nullptr},
        {"model m\n  obj plain.obj 1e40\nend\n", "line 2: '1e40' is not a number", nullptr},
        {"model m\n  obj utf16.obj\nend\n", "not a text OBJ file (UTF-16)", nullptr},
        {"model m\n  obj binary.obj\nend\n", "not a text OBJ file (binary)", nullptr},
        {"model m\n  texture t\n  obj plain.obj\nend\n", nullptr,
         "line 3: model 'm': mesh plain.obj has no texture coordinates (vt) and the model no mapping line: its "
         "faces show one colour of the texture"},
        {"model m\n  obj bom.obj\n  mapping planar\nend\n", nullptr, nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.desc);
        scene_desc_t d;
        std::string error;
        const bool ok = ParseSceneDesc(c.desc, dir.string(), d, error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(d.objects[0].faces.size(), 2u);
        ASSERT_EQ(d.warnings.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(d.warnings[0], c.warning);
        }
    }
}

}  // namespace

// The builder looks at the textures beside the description as the outro's
// loader will: one whose sides are not powers of two is scaled, and said so.
TEST(SceneBuild, TexturesWhoseSidesAreNotPowersOfTwoAreWarned)
{
    const support::temp_folder_t folder("vusk_scene_texsize_test");
    const std::filesystem::path& dir = folder.path();
    auto grey = [](int, int) { return 0x808080u; };
    ASSERT_TRUE(support::WriteFile(dir / "odd.BMP", support::Bmp24(220, 193, grey)));  // found whatever its case
    ASSERT_TRUE(support::WriteFile(dir / "even.bmp", support::Bmp24(64, 128, grey)));
    // The third model names a texture that has no file in the folder; here that is neither an
    // error nor a warning.
    const char* desc =
        "model a\n  plane 10 10 1 1\n  texture odd\nend\n"
        "model b\n  plane 10 10 1 1\n  texture even\nend\n"
        "model c\n  plane 10 10 1 1\n  texture absent\nend\n";
    scene_desc_t d;
    std::string error;
    ASSERT_TRUE(ParseSceneDesc(desc, dir.string(), d, error)) << error;
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0],
              "line 1: model 'a': texture odd.bmp is 220 x 193: sides not powers of two, so the outro scales it to "
              "256 x 256");
}
