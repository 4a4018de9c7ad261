// Internal to the rasteriser: the span kinds, the kernels every code path
// provides for them, the scalar pixel loops they share, and the edge walk of
// the old path, kept so that benchmarks and tests can set the paths side by
// side. Every path writes the same bytes.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "raster/raster.h"
#include "raster/spans.h"

enum class span_kind_t : uint8_t {
    Tex, Blend, Add, MapAdd8, MapSub8, MapAdd32, MapSub32, Shadowed, TexNoZ, Fog, Depth, Persp
};
inline constexpr int SPAN_KINDS = 12;

// Draws the scanlines span_state holds and advances it, like the fillers of spans.h.
using span_kernel_t = void (*)();
using span_kernels_t = std::array<span_kernel_t, SPAN_KINDS>;

extern const span_kernels_t legacy_kernels;
extern const span_kernels_t plain_kernels;
#if defined(__x86_64__) || defined(__i386__)
#define VUSK_X86 1
extern const span_kernels_t sse2_kernels;
extern const span_kernels_t avx2_kernels;  // only where the processor has AVX2
#endif

// The kernels of the current path (SetRasterPath).
extern const span_kernels_t* span_kernels;
extern raster_path_t raster_path;

inline span_kernel_t Kernel(span_kind_t kind) { return (*span_kernels)[static_cast<int>(kind)]; }

// What a drawer hands to an edge walk; null arrays are not carried.
struct walk_input_t {
    int n;
    const screen_vertex_t* pos;
    const tex_pair_t* uv;
    const tex_pair_t* st;
    const float* w;      // perspective member: 1/z
    const float* depth;  // integer depth attribute
    const float* light;  // integer light depth attribute
};

// Halves and marks (bit 31) the unmarked pixels of span_state's scanlines
// in a width x height image; a scanline reaching outside the image's columns
// is skipped whole. The filler of ZoDrawPolyMask, with its image here.
struct mask_target_t {
    uint32_t* image;
    int32_t width, height;
};
extern mask_target_t mask_target;
void SpanMask();

namespace legacy {
// The edge walk as it was before the lean walk: every attribute carried,
// vertices rotated through the general polygon loop.
void EdgeWalk(const walk_input_t& in, span_kernel_t filler);
void DrawMask(int n, const screen_vertex_t* pos);  // into mask_target
}  // namespace legacy

// ------------------------------------------------ shared by the new paths

namespace span {

inline constexpr uint32_t TOP_BYTE = 0xFF000000u;
inline constexpr uint32_t SHADOW_DARKEN = 0x66;  // channel reduction of a texel in shadow
inline constexpr int32_t FOG_MAX = 255;          // largest fog reduction per channel
inline constexpr int32_t PERSP_BLOCK = 16;       // pixels between exact perspective divisions

constexpr bool UsesTexture(span_kind_t k) { return k != span_kind_t::Fog && k != span_kind_t::Depth; }
constexpr bool UsesMap(span_kind_t k)
{
    return k == span_kind_t::MapAdd8 || k == span_kind_t::MapSub8 || k == span_kind_t::MapAdd32 ||
           k == span_kind_t::MapSub32 || k == span_kind_t::Shadowed;
}
constexpr bool UsesDepth(span_kind_t k) { return k != span_kind_t::TexNoZ; }
constexpr bool UsesLight(span_kind_t k) { return k == span_kind_t::Shadowed; }
constexpr bool WritesFrame(span_kind_t k) { return k != span_kind_t::Depth; }

inline uint32_t Replicate(uint32_t byte) { return byte * 0x010101u; }

// Wrap fraction of a 16.16 coordinate along an axis of 2^shift texels.
inline uint32_t WrapFraction(float c, int32_t shift)
{
    return static_cast<uint32_t>(FloorInt(c)) << (16 - shift);
}

// Texel index of wrap fractions (U row, V column) on a 2^row_shift x
// 2^col_shift map: the row taken by one shift and a mask, so a pixel needs
// two variable shifts, not three.
struct texel_address_t {
    texel_address_t(int32_t row_shift, int32_t col_shift)
        : row_down(32 - row_shift - col_shift),
          row_mask(((1u << row_shift) - 1u) << col_shift),
          col_down(32 - col_shift)
    {
    }
    uint32_t operator()(uint32_t u, uint32_t v) const
    {
        return ((u >> row_down) & row_mask) + (v >> col_down);
    }
    int32_t row_down;
    uint32_t row_mask;
    int32_t col_down;
};

// Indices of the fixed-size second maps.
inline uint32_t Map8Index(uint32_t s, uint32_t t) { return ((s >> 25) << 7) + (t >> 25); }
inline uint32_t Map256Index(uint32_t s, uint32_t t) { return ((s >> 24) << 8) + (t >> 24); }

// Per-pixel steps of one run of pixels.
struct steps_t {
    uint32_t du, dv, ds, dt, dz, dld;
};

// Wrap-fraction, depth and light-depth values at a run's first pixel.
struct start_t {
    uint32_t u, v, s, t, z, ld;
};

// Targets and addressing of one polygon, read once from span_state.
struct targets_t {
    uint32_t* frame;
    uint16_t* zbuf;
    const uint32_t* tex;
    const void* map;
    const uint8_t* mask;
    texel_address_t tex_index;
    texel_address_t map_index;
};

template <span_kind_t K>
targets_t Targets(const span_state_t& s)
{
    return {raster_frame,
            K == span_kind_t::Depth ? static_cast<uint16_t*>(const_cast<void*>(s.texture))
                                    : raster_zbuffer,
            static_cast<const uint32_t*>(s.texture),
            s.map,
            zs_mask,
            texel_address_t(s.tex_row_shift, s.tex_col_shift),
            texel_address_t(s.map_row_shift, s.map_col_shift)};
}

// Saturating channel arithmetic of the three colour bytes (top byte 0).
template <bool PACKED>
inline uint32_t AddSat(uint32_t a, uint32_t b)
{
#if defined(__SSE2__)
    if constexpr (PACKED) {
        return channel::AddSatPacked(a, b);
    }
#endif
    return channel::AddSatPlain(a, b);
}

template <bool PACKED>
inline uint32_t SubSat(uint32_t a, uint32_t b)
{
#if defined(__SSE2__)
    if constexpr (PACKED) {
        return channel::SubSatPacked(a, b);
    }
#endif
    return channel::SubSatPlain(a, b);
}

// The colour of a passing pixel: frame value f, texel, wrap fractions S, T
// and light depth LD at that pixel; zt and e are the two top halves of the
// depth test (SpanFog reads them).
template <span_kind_t K, bool PACKED>
inline uint32_t Colour(const targets_t& g, uint32_t f, uint32_t texel, uint32_t S, uint32_t T,
                       uint32_t LD, int32_t zt, int32_t e)
{
    using enum span_kind_t;
    if constexpr (K == Tex || K == TexNoZ || K == Persp) {
        return texel;
    } else if constexpr (K == Blend) {
        return ((f >> 1) & 0x7F7F7Fu) + ((texel >> 1) & 0x7F7F7Fu);
    } else if constexpr (K == Add) {
        return AddSat<PACKED>(texel, f) | (texel & TOP_BYTE);
    } else if constexpr (K == MapAdd8 || K == MapSub8) {
        const uint32_t m = Replicate(static_cast<const uint8_t*>(g.map)[Map8Index(S, T)]);
        return (K == MapAdd8 ? AddSat<PACKED>(texel, m) : SubSat<PACKED>(texel, m)) |
               (texel & TOP_BYTE);
    } else if constexpr (K == MapAdd32 || K == MapSub32) {
        const uint32_t q = static_cast<const uint32_t*>(g.map)[g.map_index(S, T)];
        return (K == MapAdd32 ? AddSat<PACKED>(texel, q) : SubSat<PACKED>(texel, q)) |
               (texel & TOP_BYTE);
    } else if constexpr (K == Shadowed) {
        const uint32_t idx = Map256Index(S, T);
        const int16_t light = static_cast<int16_t>(static_cast<int32_t>(LD) >> 16);
        const int16_t d = static_cast<const int16_t*>(g.map)[idx];
        const uint32_t k = d > light ? SHADOW_DARKEN : g.mask[idx];
        return SubSat<PACKED>(texel, Replicate(k)) | (texel & TOP_BYTE);
    } else if constexpr (K == Fog) {
        const int32_t gap = ((zt - e) & 0xFFFF) >> 3;
        const uint32_t d = static_cast<uint32_t>(std::min(gap, FOG_MAX));
        return SubSat<PACKED>(f, d * 0x010100u) | (f & (TOP_BYTE | 0xFFu));
    } else {
        return f;
    }
}

// `count` pixels from index p on, one at a time.
template <span_kind_t K, bool PACKED>
inline void ScalarRun(const targets_t& g, intptr_t p, int32_t count, start_t a, const steps_t& d)
{
    constexpr bool kTexture = UsesTexture(K);
    constexpr bool kMap = UsesMap(K);
    uint32_t* const fb = WritesFrame(K) ? g.frame + p : nullptr;
    uint16_t* const zb = UsesDepth(K) ? g.zbuf + p : nullptr;
    const uint32_t* const tex = g.tex;
    const texel_address_t index = g.tex_index;
    const uint32_t du = d.du, dv = d.dv, ds = d.ds, dt = d.dt, dz = d.dz, dld = d.dld;
    uint32_t U = a.u, V = a.v, S = a.s, T = a.t, Z = a.z, LD = a.ld;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t texel = 0;
        if constexpr (kTexture) {
            texel = tex[index(U, V)];
        }
        if constexpr (K == span_kind_t::TexNoZ) {
            fb[i] = texel;
        } else {
            const int32_t zt = static_cast<int32_t>(Z) >> 16;
            const int32_t e = static_cast<int16_t>(zb[i]);
            if (zt >= e) {
                if constexpr (WritesFrame(K)) {
                    fb[i] = Colour<K, PACKED>(g, fb[i], texel, S, T, LD, zt, e);
                }
                zb[i] = static_cast<uint16_t>(zt);
            }
        }
        if constexpr (kTexture) {
            U += du;
            V += dv;
        }
        if constexpr (kMap) {
            S += ds;
            T += dt;
        }
        if constexpr (UsesDepth(K)) {
            Z += dz;
        }
        if constexpr (UsesLight(K)) {
            LD += dld;
        }
    }
}

// Cuts one scanline's columns to the clip rectangle; returns the count
// (<= 0: nothing). Rounding may push a run one row or column outside.
inline int32_t ScanlineColumns(float left_x, float right_x, int32_t y, int32_t& first)
{
    const raster_viewport_t& vp = raster_viewport;
    if (y < vp.clip_y0 || y > vp.clip_y1) {
        return 0;
    }
    first = std::max(FloorInt(left_x), vp.clip_x0 + 1);
    const int32_t final_col = std::min(FloorInt(right_x), vp.clip_x1);
    // An infinite edge slope can leave the right end far left of the left one.
    return final_col >= first ? final_col - first + 1 : 0;
}

// The scanline loop of every affine kind: per scanline the run's columns,
// its start values, then run(p, count, start); the edge values advance after
// each scanline and go back into span_state at the end. Only the values the
// kind reads are touched.
template <span_kind_t K, class Run>
[[gnu::always_inline]] inline void ScanlineLoop(Run& run)
{
    constexpr bool kTexture = UsesTexture(K);
    constexpr bool kMap = UsesMap(K);
    span_state_t& s = span_state;
    const int32_t width = raster_viewport.width;
    const int32_t centre = raster_viewport.centre;
    const int32_t tex_row_shift = s.tex_row_shift, tex_col_shift = s.tex_col_shift;
    const int32_t map_row_shift = s.map_row_shift, map_col_shift = s.map_col_shift;
    const float left_dx = s.left_dx, right_dx = s.right_dx;
    const float du_dx = s.du_dx, dv_dx = s.dv_dx;
    const float du_dy = s.du_dy, dv_dy = s.dv_dy, ds_dy = s.ds_dy, dt_dy = s.dt_dy;
    const uint32_t dz_dy = static_cast<uint32_t>(s.dz_dy), ld_dy = static_cast<uint32_t>(s.ld_dy);
    float left_x = s.left_x, right_x = s.right_x;
    float u = s.u, v = s.v, ms = s.s, mt = s.t;
    uint32_t z = static_cast<uint32_t>(s.z), ld = static_cast<uint32_t>(s.ld);
    int32_t y = s.y;
    for (int32_t lines = s.lines; lines > 0; --lines) {
        int32_t first = 0;
        const int32_t count = ScanlineColumns(left_x, right_x, y, first);
        if (count > 0) {
            const float pre = static_cast<float>(first + 1) - left_x;
            start_t a{0, 0, 0, 0, z, ld};
            if constexpr (kTexture) {
                a.u = WrapFraction(u + du_dx * pre, tex_row_shift);
                a.v = WrapFraction(v + dv_dx * pre, tex_col_shift);
            }
            if constexpr (kMap) {
                a.s = WrapFraction(ms, map_row_shift);
                a.t = WrapFraction(mt, map_col_shift);
            }
            run(static_cast<intptr_t>(y) * width + first + centre, count, a);
        }
        left_x += left_dx;
        right_x += right_dx;
        if constexpr (kTexture) {
            u += du_dy;
            v += dv_dy;
        }
        if constexpr (kMap) {
            ms += ds_dy;
            mt += dt_dy;
        }
        z += dz_dy;
        ld += ld_dy;
        ++y;
    }
    s.left_x = left_x;
    s.right_x = right_x;
    if constexpr (kTexture) {
        s.u = u;
        s.v = v;
    }
    if constexpr (kMap) {
        s.s = ms;
        s.t = mt;
    }
    if constexpr (UsesDepth(K)) {
        s.z = static_cast<int32_t>(z);
    }
    if constexpr (UsesLight(K)) {
        s.ld = static_cast<int32_t>(ld);
    }
    s.y = y;
    s.lines = std::min(s.lines, 0);
}

// The perspective filler's scanline loop: exact coordinates every 16 pixels,
// linear in between; run(p, count, before, start, steps) draws each block and
// the rest, `before` being the pixels of the scanline already drawn.
template <class Run>
[[gnu::always_inline]] inline void PerspLoop(Run& run)
{
    span_state_t& s = span_state;
    const int32_t width = raster_viewport.width;
    const int32_t centre = raster_viewport.centre;
    const int32_t row_up = 16 - s.tex_row_shift;
    const int32_t col_up = 16 - s.tex_col_shift;
    const uint32_t dz_step = static_cast<uint32_t>(s.dz_step);
    const float du_dx = s.du_dx, dv_dx = s.dv_dx, dw_dx = s.dw_dx;
    const float block = static_cast<float>(PERSP_BLOCK);
    const float du16 = du_dx * block;
    const float dv16 = dv_dx * block;
    const float dw16 = dw_dx * block;
    const float left_dx = s.left_dx, right_dx = s.right_dx;
    const float du_dy = s.du_dy, dv_dy = s.dv_dy, dw_dy = s.dw_dy;
    float left_x = s.left_x, right_x = s.right_x, u = s.u, v = s.v, w = s.w;
    int32_t y = s.y;
    for (int32_t lines = s.lines; lines > 0; --lines) {
        int32_t first = 0;
        const int32_t count = ScanlineColumns(left_x, right_x, y, first);
        if (count > 0) {
            const float pre = static_cast<float>(first + 1) - left_x;
            float a = u + du_dx * pre;
            float b = v + dv_dx * pre;
            float c = w + dw_dx * pre;
            const int32_t blocks = count >> 4;
            const int32_t rest = count & (PERSP_BLOCK - 1);
            float fu = a / c;
            float fv = b / c;
            start_t at{static_cast<uint32_t>(FloorInt(fu)) << row_up,
                       static_cast<uint32_t>(FloorInt(fv)) << col_up, 0, 0,
                       static_cast<uint32_t>(FloorInt(DEPTH_SCALE * c)), 0};
            steps_t d{0, 0, 0, 0, dz_step, 0};
            intptr_t p = static_cast<intptr_t>(y) * width + first + centre;
            for (int32_t k = 0; k < blocks; ++k) {
                const float pu = fu;
                const float pv = fv;
                c += dw16;
                a += du16;
                b += dv16;
                fu = a / c;
                fv = b / c;
                d.du = (static_cast<uint32_t>(FloorInt(fu - pu)) >> 4) << row_up;
                d.dv = (static_cast<uint32_t>(FloorInt(fv - pv)) >> 4) << col_up;
                run(p, PERSP_BLOCK, k * PERSP_BLOCK, at, d);
                p += PERSP_BLOCK;
                at.u += d.du * PERSP_BLOCK;
                at.v += d.dv * PERSP_BLOCK;
                at.z += dz_step * PERSP_BLOCK;
            }
            if (rest > 0) {
                const float pu = fu;
                const float pv = fv;
                const float r = static_cast<float>(rest - 1);
                const float e = c + dw_dx * r;
                fu = (a + du_dx * r) / e;
                fv = (b + dv_dx * r) / e;
                d.du = static_cast<uint32_t>(FloorInt((fu - pu) / r)) << row_up;
                d.dv = static_cast<uint32_t>(FloorInt((fv - pv) / r)) << col_up;
                run(p, rest, blocks * PERSP_BLOCK, at, d);
            }
        }
        left_x += left_dx;
        right_x += right_dx;
        u += du_dy;
        v += dv_dy;
        w += dw_dy;
        ++y;
    }
    s.left_x = left_x;
    s.right_x = right_x;
    s.u = u;
    s.v = v;
    s.w = w;
    s.y = y;
    s.lines = std::min(s.lines, 0);
}

}  // namespace span
