// Span fillers: each public filler runs the kernel of the current code path.
// The plain and SSE2 kernels (one pixel at a time) live here, the AVX2 ones
// in spans_avx2.cpp. The path is chosen once by the processor's features and
// can be changed for benchmarks and tests.
#include "raster/spans.h"

#include "raster/kernels.h"

// Holds the shared polygon state and frame pointer, the one-pixel-at-a-time kernels, and the table
// pointers that select the active kernels. A scalar kernel takes its targets from span_state,
// pulls runs from a line walker, hands each to ScalarRun, then calls Finish once the walker is
// exhausted. Static initialisation installs the best supported path, and SetRasterPath or
// InstallDrawers can replace it later.
span_state_t span_state;
uint32_t* raster_frame = nullptr;

namespace {

using span::start_t;
using span::steps_t;
using enum span_kind_t;

template <span_kind_t K, bool PACKED>
void ScalarFill()
{
    const span_state_t& s = span_state;
    const span::targets_t g = span::Targets<K>(s);
    // Unsigned steps let the interpolants wrap modulo 2^32 without signed overflow; a step of -1
    // becomes 0xFFFFFFFF, and adding it still subtracts one.
    const steps_t d{static_cast<uint32_t>(s.du_step), static_cast<uint32_t>(s.dv_step),
                    static_cast<uint32_t>(s.ds_step), static_cast<uint32_t>(s.dt_step),
                    static_cast<uint32_t>(s.dz_step), static_cast<uint32_t>(s.ld_step)};
    span::affine_lines_t<K> lines;
    span::scanline_t l;
    while (lines.Next(l)) {
        span::ScalarRun<K, PACKED>(g, l.p, l.count, l.a, d);
    }
    lines.Finish();
}

template <bool PACKED>
void ScalarPersp()
{
    const span::targets_t g = span::Targets<Persp>(span_state);
    // The body runs once per triangle half, with a fresh walker each time. Unlike ScalarFill, the
    // steps come with each run, because they change along a perspective scanline.
    do {
        span::persp_runs_t runs;
        span::persp_run_t r;
        while (runs.Next(r)) {
            span::ScalarRun<Persp, PACKED>(g, r.p, r.count, r.a, r.d);
        }
        runs.Finish();
    } while (span::NextHalf(span_state));
}

template <bool PACKED>
constexpr span_kernels_t ScalarKernels()
{
    // The entries are positional, so their order must agree with span_kernels_t and with
    // avx2_kernels.
    return {ScalarFill<Tex, PACKED>,      ScalarFill<Blend, PACKED>,    ScalarFill<Add, PACKED>,
            ScalarFill<MapAdd8, PACKED>,  ScalarFill<MapSub8, PACKED>,  ScalarFill<MapAdd32, PACKED>,
            ScalarFill<MapSub32, PACKED>, ScalarFill<Shadowed, PACKED>, ScalarFill<TexNoZ, PACKED>,
            ScalarFill<Fog, PACKED>,      ScalarFill<Depth, PACKED>,    ScalarPersp<PACKED>};
}

#if defined(VUSK_X86)
bool ProcessorHasAvx2()
{
#if defined(__GNUC__) || defined(__clang__)
    // This can run during static initialisation, through path_chosen, so the feature data is set
    // up before it is queried.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
#endif

const span_kernels_t* KernelsOf(raster_path_t path)
{
    switch (path) {
    case raster_path_t::Plain:
        return &plain_kernels;
#if defined(VUSK_SSE2)
    case raster_path_t::Sse2:
        return &sse2_kernels;
#endif
#if defined(VUSK_X86)
    case raster_path_t::Avx2:
        return ProcessorHasAvx2() ? &avx2_kernels : nullptr;
#endif
    // Paths not compiled into this build also end here and count as unsupported.
    default:
        return nullptr;
    }
}

}  // namespace

const span_kernels_t plain_kernels = ScalarKernels<false>();
#if defined(VUSK_SSE2)
const span_kernels_t sse2_kernels = ScalarKernels<true>();
#endif

const span_kernels_t* span_kernels = &plain_kernels;
const edge_walks_t* edge_walks = &lean_walks;

namespace {
raster_path_t raster_path = raster_path_t::Plain;
// The initialiser is run for its side effect: it replaces the plain defaults above before main
// starts.
[[maybe_unused]] const bool path_chosen = SetRasterPath(BestRasterPath());
}  // namespace

const char* RasterPathName(raster_path_t path)
{
    static const char* const names[RASTER_PATHS] = {"plain", "sse2", "avx2"};
    const int k = static_cast<int>(path);
    return k >= 0 && k < RASTER_PATHS ? names[k] : "unknown";
}

bool RasterPathSupported(raster_path_t path) { return KernelsOf(path) != nullptr; }

raster_path_t BestRasterPath()
{
    // Ordered fastest first, since the first supported path wins.
    for (raster_path_t p : {raster_path_t::Avx2, raster_path_t::Sse2}) {
        if (RasterPathSupported(p)) {
            return p;
        }
    }
    return raster_path_t::Plain;
}

bool SetRasterPath(raster_path_t path)
{
    const span_kernels_t* kernels = KernelsOf(path);
    // An unsupported path leaves the current tables and raster_path untouched.
    if (!kernels) {
        return false;
    }
    span_kernels = kernels;
    // Also drops any walks set by InstallDrawers.
    edge_walks = &lean_walks;
    raster_path = path;
    return true;
}

// Keeps only the addresses, so both tables must outlive their use. raster_path is not updated, so
// CurrentRasterPath still reports the last path set through SetRasterPath.
void InstallDrawers(const edge_walks_t& walks, const span_kernels_t& kernels)
{
    edge_walks = &walks;
    span_kernels = &kernels;
}

raster_path_t CurrentRasterPath() { return raster_path; }

void SpanTex() { Kernel(Tex)(); }
void SpanBlend() { Kernel(Blend)(); }
void SpanAdd() { Kernel(Add)(); }
void SpanMapAdd8() { Kernel(MapAdd8)(); }
void SpanMapSub8() { Kernel(MapSub8)(); }
void SpanMapAdd32() { Kernel(MapAdd32)(); }
void SpanMapSub32() { Kernel(MapSub32)(); }
void SpanShadowed() { Kernel(Shadowed)(); }
void SpanTexNoZ() { Kernel(TexNoZ)(); }
void SpanFog() { Kernel(Fog)(); }
void SpanDepth() { Kernel(Depth)(); }
void SpanPersp() { Kernel(Persp)(); }
