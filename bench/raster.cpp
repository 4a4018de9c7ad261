// The rasteriser's fill rates on every code path, side by side in one run:
//   spans    every span kind filling a 640 x 480 frame (two triangles, runs
//            of 640 pixels), in ns per covered pixel and as a multiple of a
//            memset of the frame per pixel;
//   lengths  scanlines of a fixed length (the per-scanline cost and where
//            the vector fillers start to win);
//   tris     small to large triangles through ZoDrawFace, in ns per triangle.
// Each figure interleaves the paths round by round with memsets of the
// frame and takes the median call of each, so all see the same machine;
// tables at the end set the paths beside each other.
// Filter as usual, e.g. --benchmark_filter=tris/16/.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "raster/edgewalk.h"
#include "raster/legacy/legacy.h"
#include "raster/raster.h"
#include "raster/spans.h"

namespace {

constexpr int32_t W = 640;
constexpr int32_t H = 480;
constexpr int32_t TEX = 256;
constexpr int TRIANGLES = 4096;

struct scene_t {
    std::vector<uint32_t> frame = std::vector<uint32_t>(W * H, 0x00404040);
    std::vector<uint32_t> spare = std::vector<uint32_t>(W * H, 0);  // the memset's target
    std::vector<uint16_t> zbuf = std::vector<uint16_t>(W * H, 0);
    std::vector<uint16_t> depth_target = std::vector<uint16_t>(W * H, 0);
    std::vector<uint32_t> texture = std::vector<uint32_t>(TEX * TEX);
    std::vector<uint32_t> map32 = std::vector<uint32_t>(TEX * TEX);
    std::vector<uint8_t> map8 = std::vector<uint8_t>(MAP8_REACH);
    std::vector<uint16_t> light_map = std::vector<uint16_t>(DEPTH_MAP_REACH);
    std::vector<uint8_t> spot = std::vector<uint8_t>(DEPTH_MAP_REACH);
    scene_t()
    {
        std::fesetround(FE_DOWNWARD);
        SetViewport(W, H);
        raster_zbuffer = zbuf.data();
        zs_mask = spot.data();
        std::mt19937 rng(7);
        for (uint32_t& t : texture) {
            t = rng() & 0x00FFFFFF;
        }
        for (uint32_t& t : map32) {
            t = rng() & 0x00FFFFFF;
        }
        for (uint8_t& b : map8) {
            b = static_cast<uint8_t>(rng() & 0x3F);
        }
        for (uint16_t& d : light_map) {
            d = static_cast<uint16_t>(rng() % 400);  // about half in shadow at depth 100
        }
        for (uint8_t& b : spot) {
            b = static_cast<uint8_t>(rng() & 0x1F);
        }
    }
};

scene_t& Scene()
{
    static scene_t scene;
    return scene;
}

// Every iteration calls body() once on each code path in turn and then
// memsets the frame's bytes (after an untimed memset: the drawing pushed the
// buffer out of the caches, and the yardstick is a frame cleared over and
// over, as a frame loop does), each call timed alone. The median call of
// each counts: the rounds interleave the paths, so each sees the same
// moments of a shared machine, and the first place after the memset (caches
// emptied) goes to every path in turn. Counters per path (<path>_ns_px,
// _x_memset, _ns_op): ns per covered pixel, the multiple of the memset's
// time per pixel, ns per call; memset_ns_px the memset's time per pixel.
double Median(std::vector<double>& v)
{
    if (v.empty()) {
        return 0;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

void SideBySide(benchmark::State& state, double pixels, const std::function<void()>& body)
{
    scene_t& s = Scene();
    using clock = std::chrono::steady_clock;
    const draw_path_t keep = CurrentDrawPath();
    std::vector<double> calls[DRAW_PATHS];
    std::vector<double> sets;
    int fill = 0;
    int first = 0;
    for (auto _ : state) {
        double total = 0;
        first = (first + 1) % DRAW_PATHS;
        for (int k = 0; k < DRAW_PATHS; ++k) {
            const int path = (first + k) % DRAW_PATHS;
            if (!SetDrawPath(DrawPathAt(path))) {
                continue;
            }
            const auto t0 = clock::now();
            body();
            benchmark::ClobberMemory();
            const double op = std::chrono::duration<double>(clock::now() - t0).count();
            calls[path].push_back(op);
            total += op;
        }
        std::memset(s.spare.data(), 0xFF, s.spare.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        std::memset(s.spare.data(), ++fill & 0x7F, s.spare.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(s.spare.data());
        benchmark::ClobberMemory();
        sets.push_back(std::chrono::duration<double>(clock::now() - t1).count());
        state.SetIterationTime(total);
    }
    SetDrawPath(keep);
    if (pixels <= 0) {
        return;
    }
    const double memset_per_pixel = Median(sets) / (double(W) * H);
    state.counters["memset_ns_px"] = memset_per_pixel * 1e9;
    for (int path = 0; path < DRAW_PATHS; ++path) {
        if (calls[path].empty()) {
            continue;
        }
        const double op = Median(calls[path]);
        const std::string p = DrawPathName(DrawPathAt(path));
        state.counters[p + "_ns_px"] = op / pixels * 1e9;
        state.counters[p + "_x_memset"] = op / pixels / memset_per_pixel;
        state.counters[p + "_ns_op"] = op * 1e9;
    }
}

// ------------------------------------------------------------- long spans

// The frame as two triangles: clip x -321 .. 319 (columns -320 .. 319), rows -240 .. 239.
const screen_vertex_t kHalves[2][3] = {{{-321, -240}, {-321, 239}, {319, 239}},
                                       {{-321, -240}, {319, 239}, {319, -240}}};
// About a texel per pixel; the second map spans its 256 texels.
const tex_pair_t kUV[2][3] = {{{0, 0}, {700 * UV_SCALE, 0}, {700 * UV_SCALE, 900 * UV_SCALE}},
                              {{0, 0}, {700 * UV_SCALE, 900 * UV_SCALE}, {0, 900 * UV_SCALE}}};
const tex_pair_t kST[2][3] = {{{0, 0}, {256 * UV_SCALE, 0}, {256 * UV_SCALE, 256 * UV_SCALE}},
                              {{0, 0}, {256 * UV_SCALE, 256 * UV_SCALE}, {0, 256 * UV_SCALE}}};
// Equal depths pass again, so every iteration draws every pixel without a clear.
const float kDepth[3] = {DEPTH_SCALE / 100.0f, DEPTH_SCALE / 100.0f, DEPTH_SCALE / 100.0f};

struct kind_t {
    const char* name;
    void (*draw)(int half);
};

void DrawKind(const char* name, int k)
{
    scene_t& s = Scene();
    uint32_t* fb = s.frame.data();
    const std::string n = name;
    const uint32_t* tex = s.texture.data();
    if (n == "tex") {
        ZoDrawPolyTex(fb, 3, kHalves[k], kUV[k], kDepth, TEX, TEX, tex);
    } else if (n == "blend") {
        ZoDrawPolyBlend(fb, 3, kHalves[k], kUV[k], kDepth, TEX, TEX, tex);
    } else if (n == "add") {
        ZoDrawPolyAdd(fb, 3, kHalves[k], kUV[k], kDepth, TEX, TEX, tex);
    } else if (n == "mapadd8") {
        ZoDrawPolyMapAdd8(fb, 3, kHalves[k], kUV[k], kST[k], kDepth, TEX, TEX, tex, 128, 128, s.map8.data());
    } else if (n == "mapsub8") {
        ZoDrawPolyMapSub8(fb, 3, kHalves[k], kUV[k], kST[k], kDepth, TEX, TEX, tex, 128, 128, s.map8.data());
    } else if (n == "mapadd32") {
        ZoDrawPolyMapAdd32(fb, 3, kHalves[k], kUV[k], kST[k], kDepth, TEX, TEX, tex, TEX, TEX, s.map32.data());
    } else if (n == "mapsub32") {
        ZoDrawPolyMapSub32(fb, 3, kHalves[k], kUV[k], kST[k], kDepth, TEX, TEX, tex, TEX, TEX, s.map32.data());
    } else if (n == "shadowed") {
        ZoDrawPolyShadowed(fb, 3, kHalves[k], kUV[k], kST[k], kDepth, kDepth, TEX, TEX, tex, DEPTH_MAP_SIZE,
                           DEPTH_MAP_SIZE, s.light_map.data());
    } else if (n == "texnoz") {
        ZoDrawPolyNoZ(fb, 3, kHalves[k], kUV[k], TEX, TEX, tex);
    } else if (n == "fog") {
        ZoDrawPolyFog(fb, 3, kHalves[k], kDepth);
    } else if (n == "depth") {
        ZoDrawPolyDepth(3, kHalves[k], s.depth_target.data(), kDepth);
    } else if (n == "persp") {
        // 1/z constant (so the depths pass again), u/z and v/z as the affine
        // ones at z = 100: the divisions every 16 pixels cost the same.
        const float w[3] = {0.01f, 0.01f, 0.01f};
        tex_pair_t uvz[3];
        for (int j = 0; j < 3; ++j) {
            uvz[j] = {kUV[k][j].u * 0.01f, kUV[k][j].v * 0.01f};
        }
        ZoDrawPoly(fb, 3, kHalves[k], uvz, w, TEX, TEX, tex);
    }
}

const char* const kKinds[] = {"tex",      "persp",    "blend",    "add",    "mapadd8", "mapsub8",
                              "mapadd32", "mapsub32", "shadowed", "texnoz", "fog",     "depth"};

// ------------------------------------------------------ scanline lengths

const int kLengths[] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 64};
constexpr int LENGTH_LINES = 256;

// LENGTH_LINES scanlines of `length` pixels straight through the filler.
void DrawLengths(void (*filler)(), int length, bool persp)
{
    scene_t& s = Scene();
    raster_frame = s.frame.data();
    span_state = span_state_t{};
    span_state_t& st = span_state;
    st.left_x = -200.5f;
    st.right_x = st.left_x - 1.0f + static_cast<float>(length) + 0.25f;
    st.y = -LENGTH_LINES / 2;
    st.lines = LENGTH_LINES;
    st.texture = s.texture.data();
    st.tex_row_shift = 8;
    st.tex_col_shift = 8;
    st.v = 1000.0f;
    st.dv_dy = 3.0f * 65536.0f;
    st.du_dy = 65536.0f;
    st.dv_dx = 65536.0f * 1.3f;
    st.dv_step = FloorInt(st.dv_dx) << 8;
    st.z = FloorInt(DEPTH_SCALE / 100.0f);
    if (persp) {
        st.w = 0.01f;
        st.dv_dx = 65536.0f * 0.013f;
        st.dz_step = 0;
    }
    filler();
}

// ---------------------------------------------------------------- triangles

const int kTriangleSizes[] = {4, 16, 64, 256, 1024};

struct triangles_t {
    std::vector<camera_vertex_t> verts;
    std::vector<tex_pair_t> uv;
    double pixels_per_triangle = 0;
};

// TRIANGLES right triangles of about `area` pixels at z = 100 (a camera unit
// is 3.2 pixels there), random positions and sub-pixel offsets, about a texel
// per pixel; the pixels they cover are counted once by drawing each alone.
const triangles_t& Triangles(int area, uint32_t flags)
{
    static std::map<std::pair<int, uint32_t>, triangles_t> made;
    triangles_t& t = made[{area, flags}];
    if (!t.verts.empty()) {
        return t;
    }
    scene_t& s = Scene();
    std::mt19937 rng(static_cast<uint32_t>(area) * 31u + 11u);
    std::uniform_real_distribution<float> pos(-1.0f, 1.0f);
    const float z = 100.0f;
    const float scale = z / raster_viewport.focal;  // camera units per pixel
    const float leg = std::sqrt(2.0f * static_cast<float>(area));
    for (int k = 0; k < TRIANGLES; ++k) {
        const float x = pos(rng) * 280.0f * scale, y = pos(rng) * 200.0f * scale;
        const float l = leg * scale;
        t.verts.push_back({x, y, z});
        t.verts.push_back({x, y - l, z});
        t.verts.push_back({x + l, y - l, z});
        const float u = static_cast<float>(rng() % TEX), v = static_cast<float>(rng() % TEX);
        t.uv.push_back({u, v});
        t.uv.push_back({u + leg, v});
        t.uv.push_back({u + leg, v + leg});
    }
    std::vector<uint32_t> frame(W * H, 0);
    std::vector<uint16_t> zb(W * H, 0);
    raster_zbuffer = zb.data();
    int64_t covered = 0;
    const int reach = static_cast<int>(leg) + 3;
    for (int k = 0; k < TRIANGLES; ++k) {
        ZoDrawFace(frame.data(), 3, &t.verts[3 * k], &t.uv[3 * k], s.texture.data(), TEX, TEX, flags);
        // Clear what it drew: the box around its top-left corner.
        const int cx = static_cast<int>(t.verts[3 * k].x / scale) + W / 2;
        const int cy = static_cast<int>(-t.verts[3 * k].y / scale) + H / 2;
        for (int yy = std::max(0, cy - 3); yy < std::min(H, cy + reach); ++yy) {
            for (int xx = std::max(0, cx - 3); xx < std::min(W, cx + reach); ++xx) {
                covered += frame[yy * W + xx] != 0 ? 1 : 0;
                frame[yy * W + xx] = 0;
                zb[yy * W + xx] = 0;
            }
        }
    }
    raster_zbuffer = s.zbuf.data();
    t.pixels_per_triangle = static_cast<double>(covered) / TRIANGLES;
    return t;
}

void DrawTriangles(const triangles_t& t, uint32_t flags)
{
    scene_t& s = Scene();
    for (int k = 0; k < TRIANGLES; ++k) {
        ZoDrawFace(s.frame.data(), 3, &t.verts[3 * k], &t.uv[3 * k], s.texture.data(), TEX, TEX, flags);
    }
}

// ------------------------------------------------------------- reporting

// name -> counters, for the tables after the run.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") {
                continue;
            }
            auto& c = figures[r.run_name.function_name];
            for (const auto& [key, counter] : r.counters) {
                c[key] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const std::string& name, const std::string& key) const
    {
        const auto f = figures.find(name);
        if (f == figures.end()) {
            return 0;
        }
        const auto c = f->second.find(key);
        return c == f->second.end() ? 0 : c->second;
    }
    std::map<std::string, std::map<std::string, double>> figures;
};

// One row per figure (prefix + row), one column per path of counter
// <path>_<key> times `scale`, then the old path over the fastest.
void Table(const TableReporter& rep, const char* title, const std::string& prefix, const std::vector<std::string>& rows,
           const char* key, double scale, const char* unit, const char* extra = nullptr)
{
    std::printf("\n%s (%s)\n%-12s", title, unit, "");
    for (int p = 0; p < DRAW_PATHS; ++p) {
        std::printf("%10s", DrawPathName(DrawPathAt(p)));
    }
    std::printf("   legacy/best%s%s\n", extra ? "   " : "", extra ? extra : "");
    for (const std::string& row : rows) {
        const std::string name = prefix + row;
        std::printf("%-12s", row.c_str());
        const double legacy = rep.Get(name, std::string("legacy_") + key) * scale;
        double best = 0;
        for (int p = 0; p < DRAW_PATHS; ++p) {
            const double v = rep.Get(name, std::string(DrawPathName(DrawPathAt(p))) + "_" + key) * scale;
            if (v > 0) {
                std::printf(v < 100 ? "%10.2f" : "%10.0f", v);
                best = best == 0 ? v : std::min(best, v);
            } else {
                std::printf("%10s", "-");
            }
        }
        if (legacy > 0 && best > 0) {
            std::printf("   %10.2f", legacy / best);
        } else {
            std::printf("   %10s", "-");
        }
        if (extra) {
            std::printf("   %10.3f", rep.Get(name, extra));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Scene();
    for (const char* kind : kKinds) {
        benchmark::RegisterBenchmark((std::string("spans/") + kind).c_str(), [kind](benchmark::State& st) {
            SideBySide(st, double(W) * H, [kind] {
                DrawKind(kind, 0);
                DrawKind(kind, 1);
            });
        })->UseManualTime();
    }
    for (int length : kLengths) {
        for (const char* kind : {"tex", "persp"}) {
            const std::string name = "lengths/" + std::to_string(length) + "/" + kind;
            const bool persp = std::string(kind) == "persp";
            benchmark::RegisterBenchmark(name.c_str(), [length, persp](benchmark::State& st) {
                SideBySide(st, double(length) * LENGTH_LINES,
                           [length, persp] { DrawLengths(persp ? SpanPersp : SpanTex, length, persp); });
            })->UseManualTime();
        }
    }
    for (int area : kTriangleSizes) {
        for (const char* kind : {"affine", "persp"}) {
            const uint32_t flags = std::string(kind) == "affine" ? FACE_AFFINE : 0u;
            const std::string name = "tris/" + std::to_string(area) + "/" + kind;
            benchmark::RegisterBenchmark(name.c_str(), [area, flags](benchmark::State& st) {
                const triangles_t& t = Triangles(area, flags);
                SideBySide(st, t.pixels_per_triangle * TRIANGLES, [&t, flags] { DrawTriangles(t, flags); });
                st.counters["px_tri"] = t.pixels_per_triangle;
            })->UseManualTime();
        }
    }

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::vector<std::string> kinds(std::begin(kKinds), std::end(kKinds));
    Table(reporter, "Long spans, 640 x 480 in two triangles: per covered pixel", "spans/", kinds, "x_memset", 1,
          "x memset", "memset_ns_px");
    Table(reporter, "Long spans: per covered pixel", "spans/", kinds, "ns_px", 1, "ns");
    std::vector<std::string> lengths;
    for (int length : kLengths) {
        for (const char* kind : {"tex", "persp"}) {
            lengths.push_back(std::to_string(length) + "/" + kind);
        }
    }
    Table(reporter, "Scanlines of one length (pixels/kind): per pixel", "lengths/", lengths, "ns_px", 1, "ns");
    std::vector<std::string> tris;
    for (int area : kTriangleSizes) {
        for (const char* kind : {"affine", "persp"}) {
            tris.push_back(std::to_string(area) + "/" + kind);
        }
    }
    Table(reporter, "Triangles through ZoDrawFace (pixels/kind): per triangle", "tris/", tris, "ns_op", 1.0 / TRIANGLES,
          "ns", "px_tri");
    benchmark::Shutdown();
    return 0;
}
