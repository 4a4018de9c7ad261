// Outro frames at 640 x 480 on every rasteriser code path, side by side:
//   sample  the sample issue's outro, from the magazine folder: $VUSK_MAGAZINE_DIR,
//           else build/magazine, magazine or ../magazine from the working
//           directory (cmake --build build --target magazine makes it);
//   test    a test scene written here (a textured floor, an environment-mapped
//           torus, a blended sphere, additive rings and a screen showing the
//           standard texture: about four thousand faces).
// Before timing, every frame of the run is drawn on each path and compared
// byte for byte (frame and z-buffer) with the old path ("same_frames" = 1).
// outro/<scene>/<path> gives each path's frame rate; outro/<scene>/speedup
// draws the same frames with the old path and the best one in turn, so both
// see the same machine load, and reports the ratio. One thread throughout
// (pin it to one core with taskset for figures).
//
// With VUSK_OUTRO_SCENE_DIR=DIR the test scene's files ("vuskspac.p3d",
// "vuskspac.pkf", the textures and "lens.bmp") are written to DIR and kept,
// for vusk-tool outro.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/particles.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "raster/legacy/legacy.h"
#include "raster/raster.h"
#include "shell/shell.h"
#include "tests/support/builders.h"
#include "tests/support/scene_files.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr float PI = 3.14159265f;

struct mesh_t {
    std::vector<float> pos;
    std::vector<support::scene_face_t> faces;  // names and flags are the model's
};

// A grid of (nu x nv) quads over a parametric surface; texel rows span
// size x reps texels, columns that times vwide.
template <class F>
mesh_t Grid(int nu, int nv, float size, float reps, F point, float vwide = 1)
{
    mesh_t m;
    for (int j = 0; j <= nv; j++)
        for (int i = 0; i <= nu; i++) {
            float p[3];
            point(static_cast<float>(i) / nu, static_cast<float>(j) / nv, p);
            m.pos.insert(m.pos.end(), p, p + 3);
        }
    auto at = [&](int i, int j) { return j * (nu + 1) + i; };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            float u0 = size * reps * j / nv, u1 = size * reps * (j + 1) / nv;
            float v0 = vwide * size * reps * i / nu, v1 = vwide * size * reps * (i + 1) / nu;
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), "", "", 0, {u0, u0, u1}, {v0, v1, v1}});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), "", "", 0, {u0, u1, u1}, {v0, v1, v0}});
        }
    return m;
}

// A model with a track of keys (x, y, z, a, b, c, dur per key), every face
// with texture `tex`, no map and `flags`; `flip` turns every face over.
void Model(support::byte_writer_t& w, const mesh_t& m, const char* tex, uint32_t flags,
           const std::vector<std::array<float, 7>>& keys, bool flip = false)
{
    std::vector<std::vector<float>> track(7);
    for (int c = 0; c < 7; c++)
        for (const auto& k : keys) track[c].push_back(k[c]);
    const int order[3] = {0, flip ? 2 : 1, flip ? 1 : 2};
    std::vector<support::scene_face_t> faces;
    for (const support::scene_face_t& f : m.faces) {
        support::scene_face_t turned{f.a, flip ? f.c : f.b, flip ? f.b : f.c, tex, "", flags};
        for (int j = 0; j < 3; j++) {
            turned.u[j] = f.u[order[j]];
            turned.v[j] = f.v[order[j]];
        }
        faces.push_back(turned);
    }
    w.append(support::SceneObject(OBJ_MODEL, NO_PARENT, support::ModelPayload(m.pos, faces), track));
}

void Bmp(const std::string& path, int size, uint32_t (*texel)(int x, int y, int size))
{
    support::WriteFile(path, support::Bmp24(size, size, [&](int x, int y) { return texel(x, y, size); }));
}

uint32_t Checker(int x, int y, int)
{
    bool odd = ((x >> 5) ^ (y >> 5)) & 1;
    uint32_t shade = static_cast<uint32_t>((x ^ y) & 31);
    return odd ? 0x203060 + shade : 0xC0B090 + (shade << 8);
}

uint32_t Chrome(int x, int y, int size)
{
    float dx = (x - size / 2) / (size / 2.0f), dy = (y - size / 2) / (size / 2.0f);
    float d = std::sqrt(dx * dx + dy * dy);
    int sky = static_cast<int>(255 * std::max(0.0f, 1.0f - d));
    int band = (y < size / 2) ? 180 : 60;
    return static_cast<uint32_t>(((band + sky / 3) & 255) << 16 | ((120 + sky / 2) & 255) << 8 | (sky & 255));
}

uint32_t Glass(int x, int y, int) { return static_cast<uint32_t>(((x * 2) & 255) << 16 | 0x80 << 8 | ((y * 2) & 255)); }

// Writes the scene, its keyframes and its textures into `dir`.
void WriteScene(const std::string& dir)
{
    Bmp(dir + "/checker.bmp", 256, Checker);
    Bmp(dir + "/chrome.bmp", 256, Chrome);
    Bmp(dir + "/glass.bmp", 128, Glass);
    Bmp(dir + "/lens.bmp", 64, [](int x, int y, int size) {
        float dx = x - size / 2.0f, dy = y - size / 2.0f;
        int v = std::max(0, 255 - static_cast<int>(8 * std::sqrt(dx * dx + dy * dy)));
        return static_cast<uint32_t>(v << 16 | v << 8 | v);
    });
    support::byte_writer_t w;
    w.append(support::SceneHeader(0x200, 6));
    const float end = 300;
    // Floor: 24 x 24 quads, 1152 faces, 400 units wide, at y = -60.
    Model(w,
          Grid(24, 24, 1, 1024,
               [](float s, float t, float* p) {
                   p[0] = (s - 0.5f) * 400;
                   p[1] = -60;
                   p[2] = (t - 0.5f) * 400;
               }),
          "checker", 0, {{0, 0, 0, 0, 0, 0, 0}});
    // Environment-mapped torus, 48 x 24 segments, 2304 faces, turning.
    auto torus = Grid(48, 24, 1, 256, [](float s, float t, float* p) {
        float a = s * 2 * PI, b = t * 2 * PI, r = 50 + 18 * std::cos(b);
        p[0] = r * std::cos(a);
        p[1] = 18 * std::sin(b);
        p[2] = r * std::sin(a);
    });
    Model(w, torus, "chrome", FACE_ENVMAP, {{0, 10, 0, 0, 0, 0, 0}, {0, 10, 0, 1.2f, 3.1f, 0.4f, end}}, true);
    // Blended sphere, 32 x 16, 1024 faces, moving through the torus.
    auto sphere = Grid(32, 16, 1, 128, [](float s, float t, float* p) {
        float a = s * 2 * PI, b = (t - 0.5f) * PI;
        p[0] = 24 * std::cos(b) * std::cos(a);
        p[1] = 24 * std::sin(b);
        p[2] = 24 * std::cos(b) * std::sin(a);
    });
    Model(w, sphere, "glass", FACE_BLEND | FACE_AFFINE,
          {{-90, 10, 0, 0, 0, 0, 0}, {90, 30, 0, 0, 2, 0, end / 2}, {-90, 10, 0, 0, 4, 0, end / 2}});
    // Additive ring of 64 thin quads, 128 faces, above the torus.
    auto ring = Grid(64, 1, 1, 128, [](float s, float t, float* p) {
        float a = s * 2 * PI, r = 80 + 10 * t;
        p[0] = r * std::cos(a);
        p[1] = 0;
        p[2] = r * std::sin(a);
    });
    Model(w, ring, "glass", FACE_ADD | FACE_AFFINE, {{0, 55, 0, 0, 0, 0, 0}, {0, 55, 0, 0, -6, 0, end}});
    Model(w, ring, "glass", FACE_ADD | FACE_AFFINE, {{0, 55, 0, 0, 0, 0, 0}, {0, 55, 0, 0, -6, 0, end}}, true);
    // A screen behind the torus with the standard texture (the last magazine
    // screen, 512 x 256): an unnamed texture is the standard one.
    Model(w,
          Grid(
              1, 1, 1, 256,
              [](float s, float t, float* p) {
                  p[0] = (s - 0.5f) * 256;
                  p[1] = 70 - t * 128;
                  p[2] = 160;
              },
              2),
          "", FACE_AFFINE, {{0, 0, 0, 0, 0, 0, 0}}, true);
    support::WriteFile(dir + "/vuskspac.p3d", w.b);

    // Camera circling the scene at radius 260 over 300 units, looking at the torus.
    support::camera_path_t path;
    const int n = 9;
    for (int i = 0; i < n; i++) {
        float a = -PI / 2 + i * (PI / 4) * 0.8f;
        path.x.push_back(260 * std::cos(a));
        path.y.push_back(60 + 30 * std::sin(i * 0.9f));
        path.z.push_back(260 * std::sin(a));
        path.dur.push_back(i ? end / (n - 1) : 0);
    }
    path.tx = {0, 0};
    path.ty = {10, 0};
    path.tz = {0, 0};
    path.roll = {0, 0.2f};
    path.tdur = {0, end};
    support::WriteFile(dir + "/vuskspac.pkf", support::KeyframeFile(path).b);
}

constexpr int FRAMES = 48;             // frame times spread over the outro
constexpr float PARTICLE_STEP = 0.2f;  // scene time per particle step, as at 50 Hz

// One loaded outro: the scene, the frame times, and whether every path drew
// the same bytes.
struct outro_t {
    bool ok = false;
    std::string error;
    std::vector<float> times;
    bool same_frames = true;
    std::string mismatch;
};

std::vector<uint32_t>& Frame()
{
    static std::vector<uint32_t> frame(static_cast<std::size_t>(_W) * _H);
    return frame;
}

// A stand-in for the last magazine screen, as the standard texture.
void StandardTexture()
{
    std::vector<uint32_t>& frame = Frame();
    for (int i = 0; i < _W * _H; i++) frame[i] = static_cast<uint32_t>((i % _W) * 0x010101 / 3) ^ 0x204080;
    ScreenToStandard(static_cast<uint32_t*>(StackheapAlloc(512 * 256 * 4)), frame.data());
}

void StepParticles(float from, float to)
{
    int count = SceneCount(outro_scene);
    for (float t = from; t + PARTICLE_STEP <= to; t += PARTICLE_STEP)
        for (int i = 0; i < count; i++)
            if (outro_scene.objects[i].kind == OBJ_PARTICLE) UpdateParticles(&outro_scene, i, t);
}

uint64_t Fnv1a(const void* data, std::size_t bytes, uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t k = 0; k < bytes; k++) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

// Loads the scene files from `dir` (an archive "vusk.dat" there, when there
// is one) and steps the particles to scene time `particles_to`.
bool LoadOutro(outro_t& o, const std::string& dir, float particles_to)
{
    std::error_code ec;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir, ec);
    if (ec) {
        o.error = "cannot enter " + dir;
        return false;
    }
    pfsetarchive(std::filesystem::exists("vusk.dat") ? "vusk.dat" : "none.dat");
    std::srand(1);  // the particles draw from rand
    const bool ok = InitEngine(_W, _H) && LoadScene(&outro_scene, "vuskspac.p3d") &&
                    LoadKeyframes(&outro_scene.camera, "vuskspac.pkf");
    std::filesystem::current_path(old, ec);
    if (!ok) {
        o.error = "the scene in " + dir + " does not load";
        return false;
    }
    const float end = std::max(SetupObjectTracks(&outro_scene), outro_scene.camera.end);
    if (o.times.empty())
        for (int k = 0; k < FRAMES; k++) o.times.push_back(end * static_cast<float>(k) / FRAMES);
    StandardTexture();
    StepParticles(0, particles_to);
    return true;
}

void UnloadOutro()
{
    FreeScene(&outro_scene);
    FreeEngine();
}

// Hashes of the frames and z-buffers `path` draws at the frame times, in
// order, from a freshly loaded scene, in a child process: the engine keeps
// state from frame to frame (and some across reloads), so every path starts
// from the same state this way. Empty when the child fails.
std::vector<uint64_t> FrameHashes(outro_t& o, const std::string& dir, float particles_to, draw_path_t path)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        outro_t mine = o;
        if (SetDrawPath(path) && LoadOutro(mine, dir, particles_to)) {
            const std::size_t pixels = static_cast<std::size_t>(_W) * _H;
            for (float t : mine.times) {
                RenderOutroFrame(Frame().data(), &outro_scene, t);
                const uint64_t h = Fnv1a(zbuffer, pixels * 2, Fnv1a(Frame().data(), pixels * 4));
                if (write(fds[1], &h, sizeof h) != sizeof h) break;
            }
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::vector<uint64_t> hashes;
    uint64_t h;
    while (child > 0 && read(fds[0], &h, sizeof h) == sizeof h) hashes.push_back(h);
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return hashes;
}

// Loads the scene, and checks that every path draws the frames of the run
// byte for byte as the old path does.
void Load(outro_t& o, const std::string& dir, float particles_to)
{
    if (!LoadOutro(o, dir, particles_to)) return;
    o.ok = true;
    const std::vector<uint64_t> reference = FrameHashes(o, dir, particles_to, LEGACY_PATH);
    for (draw_path_t path : SupportedDrawPaths()) {
        if (path.legacy) continue;
        const std::vector<uint64_t> hashes = FrameHashes(o, dir, particles_to, path);
        for (std::size_t k = 0; k < o.times.size() && o.same_frames; k++) {
            if (k >= hashes.size() || k >= reference.size() || hashes[k] != reference[k]) {
                o.same_frames = false;
                o.mismatch = std::string(DrawPathName(path)) + " at t = " + std::to_string(o.times[k]);
            }
        }
    }
}

std::string MagazineDir()
{
    if (const char* dir = std::getenv("VUSK_MAGAZINE_DIR")) return dir;
    for (const char* dir : {"build/magazine", "magazine", "../magazine"})
        if (std::filesystem::exists(std::string(dir) + "/vusk.dat")) return dir;
    return "build/magazine";
}

// The engine holds one outro scene at a time: the one last asked for stays.
outro_t& Outro(const std::string& which)
{
    static std::string loaded;
    static outro_t current;
    if (loaded == which) return current;
    if (!loaded.empty() && current.ok) UnloadOutro();
    loaded = which;
    current = outro_t{};
    if (which == "sample") {
        Load(current, MagazineDir(), 100);
    } else {
        const char* keep = std::getenv("VUSK_OUTRO_SCENE_DIR");
        support::temp_folder_t temp("engine-bench");
        const std::string dir = keep ? keep : temp.path().string();
        if (keep) std::filesystem::create_directories(dir);
        WriteScene(dir);
        Load(current, dir, 0);
    }
    return current;
}

bool Ready(benchmark::State& state, outro_t& o)
{
    if (!o.ok) {
        state.SkipWithError(o.error.c_str());
        return false;
    }
    if (!o.same_frames) {
        state.SkipWithError(("frames differ from the old path: " + o.mismatch).c_str());
        return false;
    }
    return true;
}

void OutroFrames(benchmark::State& state, const std::string& which, draw_path_t path)
{
    outro_t& o = Outro(which);
    if (!Ready(state, o)) return;
    if (!SetDrawPath(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        RenderOutroFrame(Frame().data(), &outro_scene, o.times[k++ % o.times.size()]);
        benchmark::DoNotOptimize(Frame().data());
    }
    SetRasterPath(BestRasterPath());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["same_frames"] = 1;
}

// The old path and the best one in turn on the same frames.
void OutroSpeedup(benchmark::State& state, const std::string& which)
{
    outro_t& o = Outro(which);
    if (!Ready(state, o)) return;
    using clock = std::chrono::steady_clock;
    double old_total = 0, new_total = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const float t = o.times[k++ % o.times.size()];
        double took[2];
        for (int j = 0; j < 2; j++) {
            SetDrawPath(j == 0 ? LEGACY_PATH : draw_path_t{false, BestRasterPath()});
            const auto t0 = clock::now();
            RenderOutroFrame(Frame().data(), &outro_scene, t);
            benchmark::DoNotOptimize(Frame().data());
            took[j] = std::chrono::duration<double>(clock::now() - t0).count();
        }
        old_total += took[0];
        new_total += took[1];
        state.SetIterationTime(took[0] + took[1]);
    }
    SetRasterPath(BestRasterPath());
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_old"] = old_total / n * 1e3;
    state.counters["ms_new"] = new_total / n * 1e3;
    state.counters["speedup"] = new_total > 0 ? old_total / new_total : 0;
    state.counters["same_frames"] = 1;
}

// The bytes every frame clears: the frame and the z-buffer.
void MemsetFrameAndZ(benchmark::State& state)
{
    outro_t& o = Outro("test");
    if (!Ready(state, o)) return;
    for (auto _ : state) {
        std::memset(Frame().data(), 0, Frame().size() * 4);
        std::memset(zbuffer, 0, static_cast<std::size_t>(_W) * _H * 2);
        benchmark::DoNotOptimize(Frame().data());
        benchmark::DoNotOptimize(zbuffer);
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const char* which : {"sample", "test"}) {
        const std::string scene = which;
        for (int k = 0; k < DRAW_PATHS; ++k) {
            const draw_path_t path = DrawPathAt(k);
            benchmark::RegisterBenchmark(("outro/" + scene + "/" + DrawPathName(path)).c_str(),
                                         [scene, path](benchmark::State& st) { OutroFrames(st, scene, path); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("outro/" + scene + "/speedup").c_str(),
                                     [scene](benchmark::State& st) { OutroSpeedup(st, scene); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("memset_frame_and_z", MemsetFrameAndZ)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
