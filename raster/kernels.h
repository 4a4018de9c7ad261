// Internal to the rasteriser: the span kinds, the kernels every code path
// provides for them, the scalar pixel loops they share, and the table of edge
// walks through which the drawers reach the walk (the lean walk, or another
// rasteriser that a test library installs beside it). Every path writes the
// same bytes.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "raster/quad.h"
#include "raster/raster.h"
#include "raster/spans.h"

enum class span_kind_t : uint8_t {
    Tex,
    Blend,
    Add,
    MapAdd8,
    MapSub8,
    MapAdd32,
    MapSub32,
    Shadowed,
    TexNoZ,
    Fog,
    Depth,
    Persp
};
inline constexpr int SPAN_KINDS = 12;

// Draws the scanlines span_state holds and advances it, like the fillers of spans.h.
using span_kernel_t = void (*)();
using span_kernels_t = std::array<span_kernel_t, SPAN_KINDS>;

extern const span_kernels_t plain_kernels;
#if defined(__SSE2__)
// x86, and the browser's wasm SIMD through emscripten's SSE2 headers.
#define VUSK_SSE2 1
extern const span_kernels_t sse2_kernels;
#endif
#if defined(__x86_64__) || defined(__i386__)
#define VUSK_X86 1
extern const span_kernels_t avx2_kernels;  // only where the processor has AVX2
#endif

// The kernels of the current path (SetRasterPath).
extern const span_kernels_t* span_kernels;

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

// Limits every edge walk keeps to.
inline constexpr float FIND_FIRST_LIMIT = 10000.0f;  // a top vertex must lie above this y
// Clipped vertices may lie this far outside the clip rectangle through
// rounding; anything farther did not come through the clippers.
inline constexpr float CLIP_SLACK = 2.0f;
inline constexpr int MASK_MAX_VERTS = 10;  // ZoDrawPolyMask draws 3 .. this many vertices

// The edge walks behind the drawers: one for each span kind, handed the
// kernel it fills with, and the mask drawer's (into mask_target). The drawers
// reach them through edge_walks, one indirect call a polygon, never a pixel
// or a scanline: the lean walks of edgewalk.cpp, unless a test library has
// installed another rasteriser to compare with.
using edge_walk_t = void (*)(const walk_input_t& in, span_kernel_t filler);
struct edge_walks_t {
    std::array<edge_walk_t, SPAN_KINDS> fill;
    void (*mask)(int n, const screen_vertex_t* pos);
};
extern const edge_walks_t lean_walks;
extern const edge_walks_t* edge_walks;

// Draws with `walks` and `kernels` (static tables, not copied) until the next
// SetRasterPath, which puts the lean walks and the path's kernels back.
void InstallDrawers(const edge_walks_t& walks, const span_kernels_t& kernels);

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
inline uint32_t WrapFraction(float c, int32_t shift) { return static_cast<uint32_t>(FloorInt(c)) << (16 - shift); }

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
    uint32_t operator()(uint32_t u, uint32_t v) const { return ((u >> row_down) & row_mask) + (v >> col_down); }
    int32_t row_down;
    uint32_t row_mask;
    int32_t col_down;
};

// Indices of the fixed-size second maps: the top MAP8_SHIFT (DEPTH_MAP_SHIFT)
// bits of each wrap fraction, the row from s.
inline constexpr int32_t MAP8_SHIFT = std::countr_zero(static_cast<uint32_t>(MAP8_SIZE));
inline constexpr int32_t DEPTH_MAP_SHIFT = std::countr_zero(static_cast<uint32_t>(DEPTH_MAP_SIZE));
static_assert(MAP8_SIZE == 1 << MAP8_SHIFT && DEPTH_MAP_SIZE == 1 << DEPTH_MAP_SHIFT);
inline uint32_t Map8Index(uint32_t s, uint32_t t)
{
    return ((s >> (32 - MAP8_SHIFT)) << MAP8_SHIFT) + (t >> (32 - MAP8_SHIFT));
}
inline uint32_t DepthMapIndex(uint32_t s, uint32_t t)
{
    return ((s >> (32 - DEPTH_MAP_SHIFT)) << DEPTH_MAP_SHIFT) + (t >> (32 - DEPTH_MAP_SHIFT));
}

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
    intptr_t pixels;  // entries of each target: width x height of the viewport
};

template <span_kind_t K>
targets_t Targets(const span_state_t& s)
{
    return {raster_frame,
            K == span_kind_t::Depth ? static_cast<uint16_t*>(const_cast<void*>(s.texture)) : raster_zbuffer,
            static_cast<const uint32_t*>(s.texture),
            s.map,
            zs_mask,
            texel_address_t(s.tex_row_shift, s.tex_col_shift),
            texel_address_t(s.map_row_shift, s.map_col_shift),
            static_cast<intptr_t>(raster_viewport.width) * raster_viewport.height};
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
inline uint32_t Colour(const targets_t& g, uint32_t f, uint32_t texel, uint32_t S, uint32_t T, uint32_t LD, int32_t zt,
                       int32_t e)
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
        return (K == MapAdd8 ? AddSat<PACKED>(texel, m) : SubSat<PACKED>(texel, m)) | (texel & TOP_BYTE);
    } else if constexpr (K == MapAdd32 || K == MapSub32) {
        const uint32_t q = static_cast<const uint32_t*>(g.map)[g.map_index(S, T)];
        return (K == MapAdd32 ? AddSat<PACKED>(texel, q) : SubSat<PACKED>(texel, q)) | (texel & TOP_BYTE);
    } else if constexpr (K == Shadowed) {
        const uint32_t idx = DepthMapIndex(S, T);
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

// `count` pixels from index p on, one at a time. Not inlined: inside the
// scanline loops its values would not keep their registers.
template <span_kind_t K, bool PACKED>
[[gnu::noinline]] void ScalarRun(const targets_t& g, intptr_t p, int32_t count, start_t a, const steps_t& d)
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

// One scanline's run of pixels: index, count and start values.
struct scanline_t {
    intptr_t p;
    int32_t count;
    start_t a;
};

// The scanlines of every affine kind, one at a time: Next gives the next
// scanline that has pixels (its columns cut to the clip rectangle, its start
// values) and moves the edges on; Finish puts the edge values back into
// span_state. Only the values the kind reads are touched.
template <span_kind_t K>
class affine_lines_t {
    static constexpr bool kTexture = UsesTexture(K);
    static constexpr bool kMap = UsesMap(K);

public:
    [[gnu::always_inline]] affine_lines_t()
    {
        const span_state_t& s = span_state;
        width_ = raster_viewport.width;
        centre_ = raster_viewport.centre;
        tex_row_shift_ = s.tex_row_shift;
        tex_col_shift_ = s.tex_col_shift;
        map_row_shift_ = s.map_row_shift;
        map_col_shift_ = s.map_col_shift;
        left_dx_ = s.left_dx;
        right_dx_ = s.right_dx;
        du_dx_ = s.du_dx;
        dv_dx_ = s.dv_dx;
        du_dy_ = s.du_dy;
        dv_dy_ = s.dv_dy;
        ds_dy_ = s.ds_dy;
        dt_dy_ = s.dt_dy;
        dz_dy_ = static_cast<uint32_t>(s.dz_dy);
        ld_dy_ = static_cast<uint32_t>(s.ld_dy);
        left_x_ = s.left_x;
        right_x_ = s.right_x;
        u_ = s.u;
        v_ = s.v;
        s_ = s.s;
        t_ = s.t;
        z_ = static_cast<uint32_t>(s.z);
        ld_ = static_cast<uint32_t>(s.ld);
        y_ = s.y;
        lines_ = s.lines;
    }

    [[gnu::always_inline]] bool Next(scanline_t& l)
    {
        while (lines_ > 0) {
            --lines_;
            int32_t first = 0;
            const int32_t count = ScanlineColumns(left_x_, right_x_, y_, first);
            if (count > 0) {
                const float pre = static_cast<float>(first + 1) - left_x_;
                l.p = static_cast<intptr_t>(y_) * width_ + first + centre_;
                l.count = count;
                l.a = {0, 0, 0, 0, z_, ld_};
                if constexpr (kTexture) {
                    l.a.u = WrapFraction(u_ + du_dx_ * pre, tex_row_shift_);
                    l.a.v = WrapFraction(v_ + dv_dx_ * pre, tex_col_shift_);
                }
                if constexpr (kMap) {
                    l.a.s = WrapFraction(s_, map_row_shift_);
                    l.a.t = WrapFraction(t_, map_col_shift_);
                }
            }
            Advance();
            if (count > 0) {
                return true;
            }
        }
        return false;
    }

    [[gnu::always_inline]] void Finish() const
    {
        span_state_t& s = span_state;
        s.left_x = left_x_;
        s.right_x = right_x_;
        if constexpr (kTexture) {
            s.u = u_;
            s.v = v_;
        }
        if constexpr (kMap) {
            s.s = s_;
            s.t = t_;
        }
        if constexpr (UsesDepth(K)) {
            s.z = static_cast<int32_t>(z_);
        }
        if constexpr (UsesLight(K)) {
            s.ld = static_cast<int32_t>(ld_);
        }
        s.y = y_;
        s.lines = std::min(s.lines, 0);
    }

private:
    void Advance()
    {
        left_x_ += left_dx_;
        right_x_ += right_dx_;
        if constexpr (kTexture) {
            u_ += du_dy_;
            v_ += dv_dy_;
        }
        if constexpr (kMap) {
            s_ += ds_dy_;
            t_ += dt_dy_;
        }
        z_ += dz_dy_;
        ld_ += ld_dy_;
        ++y_;
    }

    int32_t width_, centre_;
    int32_t tex_row_shift_, tex_col_shift_, map_row_shift_, map_col_shift_;
    float left_dx_, right_dx_, du_dx_, dv_dx_, du_dy_, dv_dy_, ds_dy_, dt_dy_;
    uint32_t dz_dy_, ld_dy_;
    float left_x_, right_x_, u_, v_, s_, t_;
    uint32_t z_, ld_;
    int32_t y_, lines_;
};

// Moves a triangle's second half (span_state's next_* fields) into place
// for a filler that draws its halves one after the other; false when there
// is none.
inline bool NextHalf(span_state_t& s)
{
    if (s.next_lines <= 0) {
        return false;
    }
    if (s.next_is_left) {
        s.left_x = s.next_x;
        s.left_dx = s.next_dx;
        s.u = s.next_u;
        s.v = s.next_v;
        s.w = s.next_w;
        s.du_dy = s.next_du_dy;
        s.dv_dy = s.next_dv_dy;
        s.dw_dy = s.next_dw_dy;
    } else {
        s.right_x = s.next_x;
        s.right_dx = s.next_dx;
    }
    s.lines = s.next_lines;
    s.next_lines = 0;
    return true;
}

// One run of the perspective filler: a 16-pixel block or a scanline's rest.
struct persp_run_t {
    intptr_t p;
    int32_t count;
    start_t a;
    steps_t d;
};

// The perspective filler's runs, one at a time: exact coordinates every 16
// pixels, linear in between. The divisions go four to an instruction; each
// lane is the scalar division it replaces.
class persp_runs_t {
public:
    [[gnu::always_inline]] persp_runs_t()
    {
        const span_state_t& s = span_state;
        width_ = raster_viewport.width;
        centre_ = raster_viewport.centre;
        row_up_ = 16 - s.tex_row_shift;
        col_up_ = 16 - s.tex_col_shift;
        dz_step_ = static_cast<uint32_t>(s.dz_step);
        du_dx_ = s.du_dx;
        dv_dx_ = s.dv_dx;
        dw_dx_ = s.dw_dx;
        const float block = static_cast<float>(PERSP_BLOCK);
        du16_ = du_dx_ * block;
        dv16_ = dv_dx_ * block;
        dw16_ = dw_dx_ * block;
        left_dx_ = s.left_dx;
        right_dx_ = s.right_dx;
        du_dy_ = s.du_dy;
        dv_dy_ = s.dv_dy;
        dw_dy_ = s.dw_dy;
        left_x_ = s.left_x;
        right_x_ = s.right_x;
        u_ = s.u;
        v_ = s.v;
        w_ = s.w;
        y_ = s.y;
        lines_ = s.lines;
    }

    [[gnu::always_inline]] bool Next(persp_run_t& r)
    {
        for (;;) {
            if (block_ < blocks_) {
                Block(r);
                return true;
            }
            if (rest_ > 0) {
                Rest(r);
                return true;
            }
            if (lines_ <= 0) {
                return false;
            }
            --lines_;
            Scanline();
        }
    }

    [[gnu::always_inline]] void Finish() const
    {
        span_state_t& s = span_state;
        s.left_x = left_x_;
        s.right_x = right_x_;
        s.u = u_;
        s.v = v_;
        s.w = w_;
        s.y = y_;
        s.lines = std::min(s.lines, 0);
    }

private:
    // Starts the current scanline's runs and moves the edges on.
    void Scanline()
    {
        int32_t first = 0;
        const int32_t count = ScanlineColumns(left_x_, right_x_, y_, first);
        blocks_ = 0;
        block_ = 0;
        rest_ = 0;
        if (count > 0) {
            const float pre = static_cast<float>(first + 1) - left_x_;
            a_ = u_ + du_dx_ * pre;
            b_ = v_ + dv_dx_ * pre;
            c_ = w_ + dw_dx_ * pre;
            blocks_ = count >> 4;
            rest_ = count & (PERSP_BLOCK - 1);
            p_ = static_cast<intptr_t>(y_) * width_ + first + centre_;
            // Without a block, the rest's end coordinates share the division.
            float4_t q;
            rest_ready_ = blocks_ == 0;
            if (rest_ready_) {
                r_ = static_cast<float>(rest_ - 1);
                const float e = c_ + dw_dx_ * r_;
                q = Quad(a_, b_, a_ + du_dx_ * r_, b_ + dv_dx_ * r_) / Quad(c_, c_, e, e);
                rest_fu_ = Lane<2>(q);
                rest_fv_ = Lane<3>(q);
            } else {
                q = Quad(a_, b_) / Quad(c_, c_, 1.0f, 1.0f);
            }
            fu_ = Lane<0>(q);
            fv_ = Lane<1>(q);
            int32_t f[4];
            FloorInt4(Quad(fu_, fv_, DEPTH_SCALE * c_), f);
            at_ = {static_cast<uint32_t>(f[0]) << row_up_,
                   static_cast<uint32_t>(f[1]) << col_up_,
                   0,
                   0,
                   static_cast<uint32_t>(f[2]),
                   0};
        }
        left_x_ += left_dx_;
        right_x_ += right_dx_;
        u_ += du_dy_;
        v_ += dv_dy_;
        w_ += dw_dy_;
        ++y_;
    }

    void Block(persp_run_t& r)
    {
        const float pu = fu_;
        const float pv = fv_;
        c_ += dw16_;
        a_ += du16_;
        b_ += dv16_;
        const float4_t q = Quad(a_, b_) / Quad(c_, c_, 1.0f, 1.0f);
        fu_ = Lane<0>(q);
        fv_ = Lane<1>(q);
        int32_t f[4];
        FloorInt4(q - Quad(pu, pv), f);
        const steps_t d{(static_cast<uint32_t>(f[0]) >> 4) << row_up_,
                        (static_cast<uint32_t>(f[1]) >> 4) << col_up_,
                        0,
                        0,
                        dz_step_,
                        0};
        r = {p_, PERSP_BLOCK, at_, d};
        p_ += PERSP_BLOCK;
        at_.u += d.du * PERSP_BLOCK;
        at_.v += d.dv * PERSP_BLOCK;
        at_.z += dz_step_ * PERSP_BLOCK;
        ++block_;
    }

    void Rest(persp_run_t& r)
    {
        const float pu = fu_;
        const float pv = fv_;
        if (!rest_ready_) {
            r_ = static_cast<float>(rest_ - 1);
            const float e = c_ + dw_dx_ * r_;
            const float4_t q = Quad(a_ + du_dx_ * r_, b_ + dv_dx_ * r_) / Quad(e, e, 1.0f, 1.0f);
            rest_fu_ = Lane<0>(q);
            rest_fv_ = Lane<1>(q);
        }
        fu_ = rest_fu_;
        fv_ = rest_fv_;
        // A single pixel never steps: its division would be by zero anyway.
        steps_t d{0, 0, 0, 0, dz_step_, 0};
        if (rest_ > 1) {
            int32_t f[4];
            FloorInt4((Quad(fu_, fv_) - Quad(pu, pv)) / Quad(r_, r_, 1.0f, 1.0f), f);
            d.du = static_cast<uint32_t>(f[0]) << row_up_;
            d.dv = static_cast<uint32_t>(f[1]) << col_up_;
        }
        r = {p_, rest_, at_, d};
        rest_ = 0;
    }

    int32_t width_, centre_, row_up_, col_up_;
    uint32_t dz_step_;
    float du_dx_, dv_dx_, dw_dx_, du16_, dv16_, dw16_;
    float left_dx_, right_dx_, du_dy_, dv_dy_, dw_dy_;
    float left_x_, right_x_, u_, v_, w_;
    int32_t y_, lines_;
    // The current scanline.
    int32_t blocks_ = 0, block_ = 0, rest_ = 0;
    intptr_t p_ = 0;
    float a_ = 0, b_ = 0, c_ = 0, fu_ = 0, fv_ = 0;
    bool rest_ready_ = false;
    float r_ = 0, rest_fu_ = 0, rest_fv_ = 0;
    start_t at_{};
};

}  // namespace span
