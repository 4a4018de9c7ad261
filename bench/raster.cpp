// Fill rates of the span fillers on two triangles covering a 640 x 480
// frame, and small textured triangles through the whole face path, each
// beside a memset of the frame measured in the same run. After the table,
// each figure is printed as a ratio to memset per covered pixel.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "raster/edgewalk.h"
#include "raster/raster.h"

namespace {

constexpr int32_t W = 640;
constexpr int32_t H = 480;
constexpr int32_t TEX = 256;
constexpr int SMALL_TRIS = 4096;

struct Scene {
    std::vector<uint32_t> frame = std::vector<uint32_t>(W * H, 0x00404040);
    std::vector<uint16_t> zbuf = std::vector<uint16_t>(W * H, 0);
    std::vector<uint32_t> texture = std::vector<uint32_t>(TEX * TEX);
    Scene()
    {
        std::fesetround(FE_DOWNWARD);
        SetViewport(W, H);
        raster_zbuffer = zbuf.data();
        std::mt19937 rng(7);
        for (uint32_t& t : texture) {
            t = rng() & 0x00FFFFFF;
        }
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The frame as two triangles: clip x -321 .. 319 (columns -320 .. 319), rows -240 .. 239.
const screen_vertex_t kHalves[2][3] = {{{-321, -240}, {-321, 239}, {319, 239}},
                                       {{-321, -240}, {319, 239}, {319, -240}}};

void BM_Memset(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        std::memset(s.frame.data(), static_cast<int>(state.iterations() & 0xFF),
                    s.frame.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(s.frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = W * H;
}

using AffineFill = void (*)(uint32_t*, int, const screen_vertex_t*, const tex_pair_t*, const float*,
                           int32_t, int32_t, const uint32_t*);

// Equal depths pass, so every iteration draws every pixel without a clear.
void FillAffine(benchmark::State& state, AffineFill drawer)
{
    Scene& s = TheScene();
    const float depth[3] = {DEPTH_SCALE / 100.0f, DEPTH_SCALE / 100.0f, DEPTH_SCALE / 100.0f};
    const tex_pair_t uv[2][3] = {{{0, 0}, {700 * UV_SCALE, 0}, {700 * UV_SCALE, 900 * UV_SCALE}},
                                 {{0, 0}, {700 * UV_SCALE, 900 * UV_SCALE}, {0, 900 * UV_SCALE}}};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            drawer(s.frame.data(), 3, kHalves[k], uv[k], depth, TEX, TEX, s.texture.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = W * H;
}

void BM_SpanTex(benchmark::State& state) { FillAffine(state, ZoDrawPolyTex); }
void BM_SpanBlend(benchmark::State& state) { FillAffine(state, ZoDrawPolyBlend); }
void BM_SpanAdd(benchmark::State& state) { FillAffine(state, ZoDrawPolyAdd); }

void BM_SpanPersp(benchmark::State& state)
{
    Scene& s = TheScene();
    // 1/z from 1/50 at the top to 1/200 at the bottom; u/z, v/z likewise.
    auto w = [](float y) { return 1.0f / (50.0f + (y + 240.0f) * 150.0f / 479.0f); };
    float ws[2][3];
    tex_pair_t uvz[2][3];
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 3; ++j) {
            const screen_vertex_t p = kHalves[k][j];
            ws[k][j] = w(p.y);
            uvz[k][j] = {(p.y + 240.0f) * 2.0f * UV_SCALE * ws[k][j],
                         (p.x + 321.0f) * 2.0f * UV_SCALE * ws[k][j]};
        }
    }
    for (auto _ : state) {
        // Depths fall toward the bottom; clear so every pixel passes.
        std::memset(s.zbuf.data(), 0, s.zbuf.size() * sizeof(uint16_t));
        for (int k = 0; k < 2; ++k) {
            ZoDrawPoly(s.frame.data(), 3, kHalves[k], uvz[k], ws[k], TEX, TEX, s.texture.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = W * H;
}

void BM_MemsetZ(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        std::memset(s.zbuf.data(), 0, s.zbuf.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
}

// Small camera-space triangles (about 10 pixels each) through ZoDrawFace.
struct SmallTris {
    std::vector<camera_vertex_t> verts;
    std::vector<tex_pair_t> uv;
    double pixels_per_tri = 0;
};

const SmallTris& Smalls(uint32_t flags)
{
    static std::map<uint32_t, SmallTris> made;
    SmallTris& t = made[flags];
    if (!t.verts.empty()) {
        return t;
    }
    Scene& s = TheScene();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-250.0f, 250.0f);
    // At z = 100 a camera unit is 3.2 pixels: the triangle is about 4.5 pixels wide and high.
    for (int k = 0; k < SMALL_TRIS; ++k) {
        const float x = pos(rng) * 0.3f, y = pos(rng) * 0.2f;
        t.verts.push_back({x, y + 0.7f, 100});
        t.verts.push_back({x - 0.7f, y - 0.7f, 100});
        t.verts.push_back({x + 0.7f, y - 0.7f, 100});
        // A texel per pixel or so, somewhere in the texture.
        const float u = static_cast<float>(rng() % TEX), v = static_cast<float>(rng() % TEX);
        t.uv.push_back({u, v + 2.0f});
        t.uv.push_back({u + 4.0f, v});
        t.uv.push_back({u + 4.0f, v + 4.0f});
    }
    std::vector<uint32_t> frame(W * H, 0);
    std::vector<uint16_t> z(W * H, 0);
    raster_zbuffer = z.data();
    int64_t covered = 0;
    for (int k = 0; k < SMALL_TRIS; ++k) {
        std::fill(frame.begin(), frame.end(), 0);
        std::fill(z.begin(), z.end(), 0);
        ZoDrawFace(frame.data(), 3, &t.verts[3 * k], &t.uv[3 * k], s.texture.data(), TEX, TEX,
                   flags);
        for (uint32_t p : frame) {
            covered += p != 0 ? 1 : 0;
        }
    }
    raster_zbuffer = s.zbuf.data();
    t.pixels_per_tri = static_cast<double>(covered) / SMALL_TRIS;
    return t;
}

void SmallTriangles(benchmark::State& state, uint32_t flags)
{
    Scene& s = TheScene();
    const SmallTris& t = Smalls(flags);
    std::fill(s.zbuf.begin(), s.zbuf.end(), 0);
    for (auto _ : state) {
        for (int k = 0; k < SMALL_TRIS; ++k) {
            ZoDrawFace(s.frame.data(), 3, &t.verts[3 * k], &t.uv[3 * k], s.texture.data(), TEX,
                       TEX, flags);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SMALL_TRIS);
    state.counters["pixels"] = t.pixels_per_tri * SMALL_TRIS;
}

void BM_SmallAffine(benchmark::State& state) { SmallTriangles(state, FACE_AFFINE); }
void BM_SmallPersp(benchmark::State& state) { SmallTriangles(state, 0); }

BENCHMARK(BM_Memset);
BENCHMARK(BM_MemsetZ);
BENCHMARK(BM_SpanTex);
BENCHMARK(BM_SpanBlend);
BENCHMARK(BM_SpanAdd);
BENCHMARK(BM_SpanPersp);
BENCHMARK(BM_SmallAffine);
BENCHMARK(BM_SmallPersp);

// Console output plus a record of each run's time per iteration and pixel count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // With repetitions, the median stands for the benchmark.
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") {
                continue;
            }
            const std::string name = r.run_name.function_name;
            if (!aggregate && medians.count(name)) {
                continue;
            }
            if (aggregate) {
                medians.insert(name);
            }
            const auto px = r.counters.find("pixels");
            times[name] = {r.GetAdjustedRealTime(),
                           px == r.counters.end() ? 0.0 : double(px->second)};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.times.find("BM_Memset");
    if (base == reporter.times.end()) {
        return 0;
    }
    const double memset_per_pixel = base->second.first / base->second.second;
    std::printf("\nper covered pixel, as a multiple of memset of the frame (%.3f ns/pixel):\n",
                memset_per_pixel);
    for (const auto& [name, tp] : reporter.times) {
        if (tp.second > 0 && name != "BM_Memset") {
            std::printf("  %-16s %6.2f x memset", name.c_str(), tp.first / tp.second / memset_per_pixel);
            if (name.rfind("BM_Small", 0) == 0) {
                std::printf("   %.0f triangles/s (%.1f pixels each)", SMALL_TRIS / tp.first * 1e9,
                            tp.second / SMALL_TRIS);
            }
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
