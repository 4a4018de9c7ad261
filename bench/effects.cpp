// The 3D effects at 640 x 480, beside a memset of the frame and the z-buffer
// (the bytes every outro frame clears): 20000 particles drawn, one mirror
// pass (two mirror faces reflecting a 960-face sphere), planar sun shadows
// on a 128-face deck under a box, and one bump pass on a 128 x 128 map.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "engine3d/effects.h"
#include "engine3d/keyframes.h"
#include "engine3d/lightmaps.h"
#include "engine3d/particles.h"
#include "engine3d/pipeline.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "raster/raster.h"
#include "tests/support/builders.h"
#include "tests/support/scene_files.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int W = 640, H = 480;
constexpr int TEX = 128;
constexpr int PARTICLES = 20000;

struct mesh_t {
    std::vector<float> pos;
    std::vector<support::scene_face_t> faces;  // names and flags are the model's
    // A grid of nx x ny quads: point(s, t) for s, t in 0..1.
    template <class F>
    void Grid(int nx, int ny, F point)
    {
        // Indices start after the vertices already present, so a second Grid call on the same mesh
        // adds to it without disturbing the first.
        int base = static_cast<int>(pos.size() / 3);
        // Both loops include their end value: nx x ny quads need (nx + 1) x (ny + 1) points,
        // stored row by row.
        for (int j = 0; j <= ny; j++)
            for (int i = 0; i <= nx; i++) {
                auto p = point(static_cast<float>(i) / nx, static_cast<float>(j) / ny);
                pos.insert(pos.end(), p.begin(), p.end());
            }
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                // Corners in order round the quad. With nx = 8 a row has 9 points, so the first
                // quad is a = 0, b = 1, c = 10, d = 9.
                int a = base + j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
                // Texture coordinates are in texels, with u following the rows and v the columns:
                // for ny = 8, row 1 runs from u = 16 to u = 32.
                float u0 = TEX * static_cast<float>(j) / ny, u1 = TEX * static_cast<float>(j + 1) / ny;
                float v0 = TEX * static_cast<float>(i) / nx, v1 = TEX * static_cast<float>(i + 1) / nx;
                // The two triangles share the diagonal a-c and keep the same winding, so both face
                // the same way.
                faces.push_back({a, b, c, "", "", 0, {u0, u0, u1}, {v0, v1, v1}});
                faces.push_back({a, c, d, "", "", 0, {u0, u1, u1}, {v0, v1, v0}});
            }
    }
};

// A model without a track, every face with the same texture, map and flags.
void Model(support::byte_writer_t& w, const mesh_t& m, const char* tex, const char* map, uint32_t flags)
{
    // Works on a copy, because the mesh is const and its faces carry no names or flags of their
    // own.
    std::vector<support::scene_face_t> faces = m.faces;
    for (support::scene_face_t& f : faces) {
        f.tex = tex;
        f.map = map;
        f.flags = flags;
    }
    w.append(support::SceneObject(OBJ_MODEL, NO_PARENT, support::ModelPayload(m.pos, faces)));
}

// The count has to match the number of objects the caller appends afterwards.
void Header(support::byte_writer_t& w, int count) { w.append(support::SceneHeader(0x200, count)); }

void Bmp(const std::filesystem::path& path, int size, int bits, uint32_t (*texel)(int, int))
{
    support::WriteFile(path, bits == 8 ? support::Bmp8(size, size, texel) : support::Bmp24(size, size, texel));
}

// s runs round the y axis and t from pole to pole. The grid gives 2 * nx * ny faces, so 40 x 12
// makes the 960 of the mirror scene. The first and last rows shrink to a point, which leaves one
// triangle of each quad there with practically no area.
mesh_t Sphere(float cx, float cy, float cz, float r, int nx, int ny)
{
    mesh_t m;
    m.Grid(nx, ny, [&](float s, float t) {
        float a = s * 6.2831853f, b = (t - 0.5f) * 3.1415926f;
        return std::array<float, 3>{cx + r * std::cos(b) * std::cos(a), cy + r * std::sin(b),
                                    cz + r * std::cos(b) * std::sin(a)};
    });
    return m;
}

// z-facing square grid at depth z (counter-clockwise as the camera sees it).
mesh_t Wall(float z, float h, int n)
{
    mesh_t m;
    m.Grid(n, n, [&](float s, float t) { return std::array<float, 3>{-h + 2 * h * s, -h + 2 * h * t, z}; });
    return m;
}

// The state all benchmarks share: one frame, three small scenes and a particle system. The
// constructor writes the pictures, builds the scenes in memory and loads them; ok tells whether
// the engine and every scene loaded.
struct setup_t {
    std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<std::size_t>(W) * H);
    zo3d_t mirror{}, shadows{}, bump{};
    // particles.items points into this vector, so it must not be resized once the constructor has
    // run.
    std::vector<particle_t> items = std::vector<particle_t>(PARTICLES);
    partsys_t particles{};
    bool ok = false;

    setup_t()
    {
        support::temp_folder_t dir("effects-bench");
        Bmp(dir / "lens.bmp", 64, 24, [](int x, int y) { return static_cast<uint32_t>((x ^ y) * 0x030201); });
        Bmp(dir / "tex.bmp", TEX, 24,
            [](int x, int y) { return static_cast<uint32_t>(((x / 8 + y / 8) & 1) ? 0xC08040 : 0x406080); });
        Bmp(dir / "hmap.bmp", TEX, 8, [](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3) & 0xFF); });

        support::byte_writer_t m;  // mirror (two faces), then the reflected sphere
        Header(m, 2);
        Model(m, Wall(300, 150, 1), "tex", "", FACE_MIRROR | FACE_BLEND);
        Model(m, Sphere(0, 0, 120, 60, 40, 12), "tex", "", 0);
        support::byte_writer_t s;  // deck receiving shadows, a box of casters, the sun
        Header(s, 3);
        Model(s, Wall(200, 150, 8), "tex", "", FACE_SHADOWED);
        Model(s, Sphere(0, 0, 120, 40, 6, 2), "tex", "", FACE_CASTER);
        s.u32(OBJ_SUN).u32(0).u32(NO_PARENT).zeros(24).f32(0).f32(0).f32(-2000).u16(1).u16(100);
        support::byte_writer_t b;  // a bump-mapped sphere
        Header(b, 2);
        Model(b, Sphere(0, 0, 200, 80, 32, 16), "tex", "hmap", FACE_SKIP);
        b.u32(OBJ_BUMP).u32(0).u32(NO_PARENT).zeros(24).u32(0);

        // The engine and the scenes name their pictures without a folder, so the working folder
        // has to change before InitEngine, and the pictures have to be written by then. They exist
        // only as loose files; no none.dat is written beside them.
        dir.Enter();
        pfsetarchive("none.dat");
        // Stops at the first failure, leaving the later scenes empty.
        ok = InitEngine(W, H) && LoadSceneFromMemory(&mirror, m.b) && LoadSceneFromMemory(&shadows, s.b) &&
             LoadSceneFromMemory(&bump, b.b);
        for (zo3d_t* z : {&mirror, &shadows, &bump}) SetupObjectTracks(z);

        particles.kind = 4;  // "Color": a slow cloud round the origin
        particles.count = PARTICLES;
        particles.items = items.data();
        particles.origin[2] = 200;
        // A fixed seed gives the same std::rand sequence in every run, so timings can be compared.
        std::srand(1);
        InitParticles(&particles);
        // Lays the particles out as a flat sheet of 200 x 100 at z = 200: item 0 at (-100, -50),
        // item 19999 at (99, 49). Lives cycle through 0 to 254. This comes after InitParticles so
        // that these values are the ones that stand.
        for (int i = 0; i < PARTICLES; i++) {
            particle_t& p = items[i];
            p.pos[0] = static_cast<float>(i % 200 - 100);
            p.pos[1] = static_cast<float>(i / 200 - 50);
            p.pos[2] = 200;
            p.life = i % 255;
        }
    }
};

// Built on the first call and kept until the program ends, so the loading is paid once. What one
// benchmark changes, the next one finds.
setup_t& Setup()
{
    static setup_t s;
    return s;
}

void Clear(setup_t& s)
{
    // The size counts pixels of 4 bytes: 640 * 480 * 4 = 1228800 bytes.
    std::memset(s.frame.data(), 0, s.frame.size() * 4);
    ZoClearZBuffer();
}

// Places a scene's objects with the identity camera (as RenderScene would).
void Place(zo3d_t* z)
{
    // SetCamera takes no scene: the view is shared, so each benchmark sets it again instead of
    // relying on the one before.
    SetCamera(0, 0, 0, 0, 0, 0);
    for (int i = 0; i < SceneCount(*z); i++) TransformObject(z, i);
}

// The baseline for the mirror, shadow and bump benchmarks, which clear inside their timed loops:
// subtract this time to get the cost of the effect alone.
void BM_MemsetFrameAndZ(benchmark::State& state)
{
    setup_t& s = Setup();
    for (auto _ : state) {
        Clear(s);
        benchmark::DoNotOptimize(s.frame.data());
        benchmark::DoNotOptimize(zbuffer);
    }
}
BENCHMARK(BM_MemsetFrameAndZ)->Unit(benchmark::kMicrosecond);

void BM_DrawParticles(benchmark::State& state)
{
    setup_t& s = Setup();
    if (!s.ok) return state.SkipWithError("the engine does not start");
    // Cleared once, outside the loop, so only the drawing is timed; later iterations draw over the
    // earlier ones.
    Clear(s);
    SetCamera(0, 0, 0, 0, 0, 0);
    for (auto _ : state) {
        DrawParticles(s.frame.data(), &s.particles);
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.counters["particles"] = PARTICLES;
}
BENCHMARK(BM_DrawParticles)->Unit(benchmark::kMicrosecond);

// Each iteration steps on from where the last one left the particles. The drawing benchmark is
// registered first so, in the default order, it still sees the sheet as laid out.
void BM_StepParticles(benchmark::State& state)
{
    setup_t& s = Setup();
    for (auto _ : state) {
        StepParticles(&s.particles);
        benchmark::DoNotOptimize(s.items.data());
    }
}
BENCHMARK(BM_StepParticles)->Unit(benchmark::kMicrosecond);

void BM_MirrorPass(benchmark::State& state)
{
    setup_t& s = Setup();
    if (!s.ok) return state.SkipWithError("the engine does not start");
    // The objects are transformed once, before timing; each iteration then covers a clear and one
    // pass.
    Place(&s.mirror);
    for (auto _ : state) {
        Clear(s);
        // Object 0 is the wall, whose 1 x 1 grid gives the two mirror faces; the sphere it
        // reflects is object 1.
        MirrorPass(s.frame.data(), &s.mirror, 0, 0, 2);
        benchmark::DoNotOptimize(s.frame.data());
    }
}
BENCHMARK(BM_MirrorPass)->Unit(benchmark::kMicrosecond);

void BM_SunShadowsDeck(benchmark::State& state)
{
    setup_t& s = Setup();
    if (!s.ok) return state.SkipWithError("the engine does not start");
    Place(&s.shadows);
    // The cast holds because the deck is the first model appended to the shadow scene.
    const model_t* deck = static_cast<const model_t*>(s.shadows.objects[0].data);
    for (auto _ : state) {
        Clear(s);
        // One call for each deck face, so an iteration covers 8 * 8 * 2 = 128 calls and a clear.
        for (int k = 0; k < deck->nfaces; k++) SunShadows(s.frame.data(), &s.shadows, 0, k);
        benchmark::DoNotOptimize(s.frame.data());
    }
}
BENCHMARK(BM_SunShadowsDeck)->Unit(benchmark::kMicrosecond);

void BM_BumpPass(benchmark::State& state)
{
    setup_t& s = Setup();
    if (!s.ok) return state.SkipWithError("the engine does not start");
    Place(&s.bump);
    // Object 1 is the bump record, appended after the sphere; changing the order in the
    // constructor would make this cast wrong.
    bump_t* b = static_cast<bump_t*>(s.bump.objects[1].data);
    for (auto _ : state) {
        Clear(s);
        BumpPass(s.frame.data(), &s.bump, b);
        benchmark::DoNotOptimize(s.frame.data());
    }
}
BENCHMARK(BM_BumpPass)->Unit(benchmark::kMicrosecond);

}  // namespace
