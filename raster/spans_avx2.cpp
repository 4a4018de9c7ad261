// AVX2 span kernels: eight pixels a step. Texel addresses are computed eight
// at a time and the texels gathered, the depth test is a compare mask, the
// colour operations are packed saturating byte arithmetic, and results go
// back through the mask, so every pixel and depth comes out as on the plain
// path. Runs shorter than VECTOR_MIN stay one pixel at a time, and so does a
// run's last part where a group of eight would reach past the targets' end.
//
// Only these functions use AVX2 (per-function target attributes, no
// build-wide flag); the path is offered only where the processor has it.
#include "raster/kernels.h"

#if defined(VUSK_X86)
#include <immintrin.h>

#define AVX2_FN __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

using namespace span;
using enum span_kind_t;

constexpr int32_t LANES = 8;
// Runs of fewer pixels are drawn one at a time (measured with bench_raster's
// per-length figures: below this the scalar loop wins).
constexpr int32_t VECTOR_MIN = 8;

AVX2_INLINE __m256i Splat(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }

AVX2_INLINE __m256i LaneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

// start + lane * step for the eight lanes (wrapping).
AVX2_INLINE __m256i Lanes(uint32_t start, uint32_t step)
{
    return _mm256_add_epi32(Splat(start), _mm256_mullo_epi32(LaneIndex(), Splat(step)));
}

// 32-bit elements of `base` at the eight indices: eight loads and inserts,
// which this code measured faster than vpgatherdd on AMD Zen 4 (and it is
// close on the Intel cores whose gathers are fast).
AVX2_INLINE __m256i Gather(const void* base, __m256i index)
{
    const auto* p = static_cast<const int*>(base);
    const __m128i lo = _mm256_castsi256_si128(index);
    const __m128i hi = _mm256_extracti128_si256(index, 1);
    const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(lo));
    const uint64_t b = static_cast<uint64_t>(_mm_extract_epi64(lo, 1));
    const uint64_t c = static_cast<uint64_t>(_mm_cvtsi128_si64(hi));
    const uint64_t d = static_cast<uint64_t>(_mm_extract_epi64(hi, 1));
    __m128i x = _mm_cvtsi32_si128(p[static_cast<uint32_t>(a)]);
    x = _mm_insert_epi32(x, p[a >> 32], 1);
    x = _mm_insert_epi32(x, p[static_cast<uint32_t>(b)], 2);
    x = _mm_insert_epi32(x, p[b >> 32], 3);
    __m128i y = _mm_cvtsi32_si128(p[static_cast<uint32_t>(c)]);
    y = _mm_insert_epi32(y, p[c >> 32], 1);
    y = _mm_insert_epi32(y, p[static_cast<uint32_t>(d)], 2);
    y = _mm_insert_epi32(y, p[d >> 32], 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(x), y, 1);
}

// The value of byte (index & 3) of the dword gathered at index >> 2, in the
// low byte of each lane (the other bytes are left over). Gathering whole
// aligned dwords never reads past a map whose size is a multiple of four.
AVX2_INLINE __m256i GatherBytes(const void* base, __m256i index)
{
    const __m256i dw = Gather(base, _mm256_srli_epi32(index, 2));
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    return _mm256_srlv_epi32(dw, shift);
}

// Signed 16-bit entries at `index`, sign-extended, gathered as whole dwords.
AVX2_INLINE __m256i GatherInt16(const void* base, __m256i index)
{
    const __m256i dw = Gather(base, _mm256_srli_epi32(index, 1));
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4);
    return _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srlv_epi32(dw, shift), 16), 16);
}

// The low byte of each lane copied into its three colour bytes, top byte 0.
AVX2_INLINE __m256i ReplicateLow(__m256i x)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4, 4,
                                            -1, 8, 8, 8, -1, 12, 12, 12, -1);
    return _mm256_shuffle_epi8(x, spread);
}

// Texel addressing of one map, broadcast for the lanes.
struct vec_address_t {
    __m128i row_down;
    __m256i row_mask;
    __m128i col_down;
};

AVX2_INLINE vec_address_t VecAddress(const texel_address_t& a)
{
    return {_mm_cvtsi32_si128(a.row_down), Splat(a.row_mask), _mm_cvtsi32_si128(a.col_down)};
}

AVX2_INLINE __m256i Index(const vec_address_t& a, __m256i u, __m256i v)
{
    return _mm256_add_epi32(_mm256_and_si256(_mm256_srl_epi32(u, a.row_down), a.row_mask),
                            _mm256_srl_epi32(v, a.col_down));
}

// The interpolated values of eight consecutive pixels.
struct lanes_t {
    __m256i u, v, s, t, z, ld;
};

AVX2_INLINE lanes_t LanesAt(const start_t& a, const steps_t& d)
{
    return {Lanes(a.u, d.du), Lanes(a.v, d.dv), Lanes(a.s, d.ds),
            Lanes(a.t, d.dt), Lanes(a.z, d.dz), Lanes(a.ld, d.dld)};
}

// Start values `offset` pixels on (offset may be negative).
inline start_t Advance(const start_t& a, const steps_t& d, int32_t offset)
{
    const uint32_t k = static_cast<uint32_t>(offset);
    return {a.u + d.du * k, a.v + d.dv * k, a.s + d.ds * k, a.t + d.dt * k, a.z + d.dz * k, a.ld + d.dld * k};
}

// The new colours of eight pixels whose frame values are `f`.
template <span_kind_t K>
AVX2_INLINE __m256i VecColour(const targets_t& g, const vec_address_t& map_addr, const lanes_t& x, __m256i f,
                              __m256i texel, __m128i zt16, __m128i e16)
{
    const __m256i low3 = _mm256_set1_epi32(0x00FFFFFF);
    if constexpr (K == Tex || K == TexNoZ || K == Persp) {
        return texel;
    } else if constexpr (K == Blend) {
        const __m256i half = _mm256_set1_epi32(0x7F7F7F);
        return _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(f, 1), half),
                                _mm256_and_si256(_mm256_srli_epi32(texel, 1), half));
    } else if constexpr (K == Add) {
        return _mm256_adds_epu8(texel, _mm256_and_si256(f, low3));
    } else if constexpr (K == MapAdd8 || K == MapSub8) {
        const __m256i idx = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(x.s, 32 - MAP8_SHIFT), MAP8_SHIFT),
                                             _mm256_srli_epi32(x.t, 32 - MAP8_SHIFT));
        const __m256i m = ReplicateLow(GatherBytes(g.map, idx));
        return K == MapAdd8 ? _mm256_adds_epu8(texel, m) : _mm256_subs_epu8(texel, m);
    } else if constexpr (K == MapAdd32 || K == MapSub32) {
        const __m256i q = _mm256_and_si256(Gather(g.map, Index(map_addr, x.s, x.t)), low3);
        return K == MapAdd32 ? _mm256_adds_epu8(texel, q) : _mm256_subs_epu8(texel, q);
    } else if constexpr (K == Shadowed) {
        const __m256i idx =
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(x.s, 32 - DEPTH_MAP_SHIFT), DEPTH_MAP_SHIFT),
                             _mm256_srli_epi32(x.t, 32 - DEPTH_MAP_SHIFT));
        const __m256i d = GatherInt16(g.map, idx);
        const __m256i light = _mm256_srai_epi32(x.ld, 16);
        const __m256i shadow = _mm256_cmpgt_epi32(d, light);
        const __m256i k =
            _mm256_blendv_epi8(GatherBytes(g.mask, idx), _mm256_set1_epi32(static_cast<int>(SHADOW_DARKEN)), shadow);
        return _mm256_subs_epu8(texel, ReplicateLow(k));
    } else if constexpr (K == Fog) {
        const __m128i gap = _mm_srli_epi16(_mm_sub_epi16(zt16, e16), 3);
        const __m256i d = _mm256_cvtepu16_epi32(_mm_min_epu16(gap, _mm_set1_epi16(FOG_MAX)));
        return _mm256_subs_epu8(f, _mm256_or_si256(_mm256_slli_epi32(d, 8), _mm256_slli_epi32(d, 16)));
    } else {
        return f;
    }
}

// Does the kind's colour depend on the frame pixel it replaces?
constexpr bool ReadsFrame(span_kind_t k) { return k == Blend || k == Add || k == Fog; }

// Eight pixels at fb / zb. The depth test comes first: when no lane passes
// nothing else is read. TAIL: only the lanes set in `enable16` (16-bit lane
// masks) belong to the run; the others are read and written back unchanged
// (their texel addresses wrap inside the maps like any other).
template <span_kind_t K, bool TAIL = false>
AVX2_INLINE void Group(const targets_t& g, const vec_address_t& tex_addr, const vec_address_t& map_addr, uint32_t* fb,
                       uint16_t* zb, const lanes_t& x, __m128i enable16 = _mm_setzero_si128())
{
    if constexpr (K == TexNoZ) {
        const __m256i texel = Gather(g.tex, Index(tex_addr, x.u, x.v));
        if constexpr (TAIL) {
            const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb),
                                _mm256_blendv_epi8(f, texel, _mm256_cvtepi16_epi32(enable16)));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb), texel);
        }
        return;
    } else {
        const __m256i zt = _mm256_srai_epi32(x.z, 16);
        const __m128i zt16 = _mm_packs_epi32(_mm256_castsi256_si128(zt), _mm256_extracti128_si256(zt, 1));
        const __m128i e16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zb));
        const __m128i fail16 = _mm_cmpgt_epi16(e16, zt16);
        const __m128i pass16 = TAIL ? _mm_andnot_si128(fail16, enable16) : _mm_xor_si128(fail16, _mm_set1_epi32(-1));
        const int passing = _mm_movemask_epi8(pass16);
        if (passing == 0) {
            return;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zb), _mm_blendv_epi8(e16, zt16, pass16));
        if constexpr (WritesFrame(K)) {
            __m256i texel = _mm256_setzero_si256();
            if constexpr (UsesTexture(K)) {
                texel = Gather(g.tex, Index(tex_addr, x.u, x.v));
            }
            if (!TAIL && !ReadsFrame(K) && passing == 0xFFFF) {
                const __m256i c = VecColour<K>(g, map_addr, x, texel, texel, zt16, e16);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb), c);
                return;
            }
            const __m256i pass = _mm256_cvtepi16_epi32(pass16);
            const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb));
            const __m256i c = VecColour<K>(g, map_addr, x, f, texel, zt16, e16);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb), _mm256_blendv_epi8(f, c, pass));
        }
    }
}

AVX2_INLINE void Step(lanes_t& x, const lanes_t& by)
{
    x.u = _mm256_add_epi32(x.u, by.u);
    x.v = _mm256_add_epi32(x.v, by.v);
    x.s = _mm256_add_epi32(x.s, by.s);
    x.t = _mm256_add_epi32(x.t, by.t);
    x.z = _mm256_add_epi32(x.z, by.z);
    x.ld = _mm256_add_epi32(x.ld, by.ld);
}

// `count` pixels from index p on: groups of eight, then the remaining one to
// seven as a group whose lanes past the run are switched off, when the
// targets reach that far (else one at a time). (A last group reaching back
// over pixels just written would load what the previous group is still
// storing: the store cannot be forwarded and the load waits.)
template <span_kind_t K>
AVX2_INLINE void VectorRun(const targets_t& g, intptr_t p, int32_t count, const start_t& a, const steps_t& d)
{
    const vec_address_t tex_addr = VecAddress(g.tex_index);
    const vec_address_t map_addr = VecAddress(g.map_index);
    uint32_t* const fb = WritesFrame(K) ? g.frame + p : nullptr;
    uint16_t* const zb = UsesDepth(K) ? g.zbuf + p : nullptr;
    const uint32_t n8 = LANES;
    const lanes_t step8{Splat(d.du * n8), Splat(d.dv * n8), Splat(d.ds * n8),
                        Splat(d.dt * n8), Splat(d.dz * n8), Splat(d.dld * n8)};
    lanes_t x = LanesAt(a, d);
    const int32_t groups = count / LANES;
    for (int32_t k = 0; k < groups; ++k) {
        const int32_t i = k * LANES;
        Group<K>(g, tex_addr, map_addr, WritesFrame(K) ? fb + i : nullptr, UsesDepth(K) ? zb + i : nullptr, x);
        Step(x, step8);
    }
    const int32_t done = groups * LANES;
    if (done < count) {
        if (p + done + LANES <= g.pixels) {
            const __m128i enable16 = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count - done)),
                                                     _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
            Group<K, true>(g, tex_addr, map_addr, WritesFrame(K) ? fb + done : nullptr,
                           UsesDepth(K) ? zb + done : nullptr, x, enable16);
        } else {
            ScalarRun<K, true>(g, p + done, count - done, Advance(a, d, done), d);
        }
    }
}

template <span_kind_t K>
AVX2_FN void Avx2Fill()
{
    const span_state_t& s = span_state;
    const targets_t g = Targets<K>(s);
    const steps_t d{static_cast<uint32_t>(s.du_step), static_cast<uint32_t>(s.dv_step),
                    static_cast<uint32_t>(s.ds_step), static_cast<uint32_t>(s.dt_step),
                    static_cast<uint32_t>(s.dz_step), static_cast<uint32_t>(s.ld_step)};
    affine_lines_t<K> lines;
    scanline_t l;
    while (lines.Next(l)) {
        if (l.count >= VECTOR_MIN) {
            VectorRun<K>(g, l.p, l.count, l.a, d);
        } else {
            ScalarRun<K, true>(g, l.p, l.count, l.a, d);
        }
    }
    lines.Finish();
}

// ------------------------------------------------------ perspective filler
//
// The scanlines' set-up (columns, the exact coordinates at both ends of a
// short scanline, the steps between them) is done for eight scanlines at once,
// one to a lane, with the same float operations in the same order as
// persp_runs_t, so every lane gives the bits of the scalar set-up. Then each
// scanline's pixels are drawn: its 16-pixel blocks, then the rest as one or
// two groups of eight.

// FloorInt of each lane: NaN and values outside the int32 range give INT32_MIN.
AVX2_INLINE __m256i FloorInt8(__m256 x)
{
    const __m256i t = _mm256_cvttps_epi32(x);
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), x, _CMP_GT_OQ));
    const __m256i lowest = _mm256_cmpeq_epi32(t, _mm256_set1_epi32(INT32_MIN));
    return _mm256_add_epi32(t, _mm256_andnot_si256(lowest, above));
}

// Lane k holds x after k additions of d, made one after another as the
// scalar walk makes them (x + 2d would round differently).
AVX2_INLINE __m256 Chain(float x, float d)
{
    const __m256 step = _mm256_set1_ps(d);
    __m256 t = _mm256_set1_ps(x);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xFE);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xFC);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xF8);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xF0);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xE0);
    t = _mm256_blend_ps(t, _mm256_add_ps(t, step), 0xC0);
    return _mm256_blend_ps(t, _mm256_add_ps(t, step), 0x80);
}

// `chain` in lanes below `at` (0 .. 7), and from lane `at` on a new Chain of
// x and d, lane `at` holding x.
AVX2_INLINE __m256 ChainFrom(__m256 chain, float x, float d, int32_t at)
{
    const __m256i lane = LaneIndex();
    const __m256i back = _mm256_max_epi32(_mm256_sub_epi32(lane, _mm256_set1_epi32(at)), _mm256_setzero_si256());
    const __m256 moved = _mm256_permutevar8x32_ps(Chain(x, d), back);
    const __m256i take = _mm256_cmpgt_epi32(_mm256_set1_epi32(at), lane);
    return _mm256_blendv_ps(moved, chain, _mm256_castsi256_ps(take));
}

// Value after n (1 .. 8) additions, from a Chain of the same x and d.
AVX2_INLINE float ChainEnd(__m256 chain, float d, int32_t n)
{
    alignas(32) float after[LANES];
    _mm256_store_ps(after, _mm256_add_ps(chain, _mm256_set1_ps(d)));
    return after[n - 1];
}

// The set-up of up to eight scanlines, lane k the k-th: where each starts and
// how many pixels it has (0: none), the exact coordinates and depth at its
// first pixel, and for a scanline without a block, its steps.
struct persp_lines_t {
    alignas(32) int32_t first[LANES];
    alignas(32) int32_t count[LANES];
    alignas(32) uint32_t u[LANES];
    alignas(32) uint32_t v[LANES];
    alignas(32) uint32_t z[LANES];
    alignas(32) uint32_t du[LANES];
    alignas(32) uint32_t dv[LANES];
    // For a scanline with blocks: the block loop's starting values.
    alignas(32) float a[LANES];
    alignas(32) float b[LANES];
    alignas(32) float c[LANES];
    alignas(32) float fu[LANES];
    alignas(32) float fv[LANES];
};

// Per-polygon values of the perspective filler.
struct persp_poly_t {
    int32_t row_up, col_up;
    uint32_t dz_step;
    float du_dx, dv_dx, dw_dx, du16, dv16, dw16;
    __m256i dz_lanes;  // lane * dz_step
};

AVX2_INLINE void SetUpLines(const persp_poly_t& q, int32_t y, int32_t n, __m256 left_x, __m256 right_x, __m256 u,
                            __m256 v, __m256 w, persp_lines_t& out)
{
    const raster_viewport_t& vp = raster_viewport;
    const __m256i lane = LaneIndex();
    const __m256i yv = _mm256_add_epi32(_mm256_set1_epi32(y), lane);
    const __m256i outside = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(vp.clip_y0), yv),
                                                            _mm256_cmpgt_epi32(yv, _mm256_set1_epi32(vp.clip_y1))),
                                            _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(n - 1)));
    const __m256i first = _mm256_max_epi32(FloorInt8(left_x), _mm256_set1_epi32(vp.clip_x0 + 1));
    const __m256i final_col = _mm256_min_epi32(FloorInt8(right_x), _mm256_set1_epi32(vp.clip_x1));
    const __m256i empty = _mm256_or_si256(outside, _mm256_cmpgt_epi32(first, final_col));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i count = _mm256_andnot_si256(empty, _mm256_add_epi32(_mm256_sub_epi32(final_col, first), one));
    const __m256 pre = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(first, one)), left_x);
    const __m256 a = _mm256_add_ps(u, _mm256_mul_ps(_mm256_set1_ps(q.du_dx), pre));
    const __m256 b = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(q.dv_dx), pre));
    const __m256 c = _mm256_add_ps(w, _mm256_mul_ps(_mm256_set1_ps(q.dw_dx), pre));
    const __m256i rest = _mm256_and_si256(count, _mm256_set1_epi32(PERSP_BLOCK - 1));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_sub_epi32(rest, one));
    const __m256 e = _mm256_add_ps(c, _mm256_mul_ps(_mm256_set1_ps(q.dw_dx), r));
    const __m256 fu = _mm256_div_ps(a, c);
    const __m256 fv = _mm256_div_ps(b, c);
    const __m256 ru = _mm256_div_ps(_mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(q.du_dx), r)), e);
    const __m256 rv = _mm256_div_ps(_mm256_add_ps(b, _mm256_mul_ps(_mm256_set1_ps(q.dv_dx), r)), e);
    const __m128i row_up = _mm_cvtsi32_si128(q.row_up);
    const __m128i col_up = _mm_cvtsi32_si128(q.col_up);
    // A single pixel never steps (its division would be by zero).
    const __m256i steps = _mm256_cmpgt_epi32(rest, one);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.first), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.count), count);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.u), _mm256_sll_epi32(FloorInt8(fu), row_up));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.v), _mm256_sll_epi32(FloorInt8(fv), col_up));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.z), FloorInt8(_mm256_mul_ps(_mm256_set1_ps(DEPTH_SCALE), c)));
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(out.du),
        _mm256_and_si256(steps, _mm256_sll_epi32(FloorInt8(_mm256_div_ps(_mm256_sub_ps(ru, fu), r)), row_up)));
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(out.dv),
        _mm256_and_si256(steps, _mm256_sll_epi32(FloorInt8(_mm256_div_ps(_mm256_sub_ps(rv, fv), r)), col_up)));
    _mm256_store_ps(out.a, a);
    _mm256_store_ps(out.b, b);
    _mm256_store_ps(out.c, c);
    _mm256_store_ps(out.fu, fu);
    _mm256_store_ps(out.fv, fv);
}

// `count` (1 .. 15) pixels from index p on with steps du, dv and the
// polygon's depth step: a group of eight and a part group, or one part group.
AVX2_INLINE void PerspShort(const targets_t& g, const vec_address_t& tex_addr, const persp_poly_t& q, intptr_t p,
                            int32_t count, uint32_t u, uint32_t v, uint32_t z, uint32_t du, uint32_t dv)
{
    const __m256i lane = LaneIndex();
    lanes_t x{_mm256_add_epi32(Splat(u), _mm256_mullo_epi32(lane, Splat(du))),
              _mm256_add_epi32(Splat(v), _mm256_mullo_epi32(lane, Splat(dv))),
              _mm256_setzero_si256(),
              _mm256_setzero_si256(),
              _mm256_add_epi32(Splat(z), q.dz_lanes),
              _mm256_setzero_si256()};
    int32_t done = 0;
    if (count >= LANES) {
        Group<Persp>(g, tex_addr, tex_addr, g.frame + p, g.zbuf + p, x);
        x.u = _mm256_add_epi32(x.u, Splat(du * LANES));
        x.v = _mm256_add_epi32(x.v, Splat(dv * LANES));
        x.z = _mm256_add_epi32(x.z, Splat(q.dz_step * LANES));
        done = LANES;
        if (count == LANES) {
            return;
        }
    }
    const intptr_t at = p + done;
    const int32_t left = count - done;
    if (at + LANES <= g.pixels) {
        const __m128i enable16 =
            _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(left)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        Group<Persp, true>(g, tex_addr, tex_addr, g.frame + at, g.zbuf + at, x, enable16);
    } else {
        const uint32_t k = static_cast<uint32_t>(done);
        ScalarRun<Persp, true>(g, at, left, {u + du * k, v + dv * k, 0, 0, z + q.dz_step * k, 0},
                               {du, dv, 0, 0, q.dz_step, 0});
    }
}

// A scanline of at least one block: the blocks as persp_runs_t draws them,
// then the rest.
AVX2_INLINE void PerspLong(const targets_t& g, const vec_address_t& tex_addr, const persp_poly_t& q, intptr_t p,
                           int32_t count, const persp_lines_t& l, int k)
{
    float a = l.a[k], b = l.b[k], c = l.c[k], fu = l.fu[k], fv = l.fv[k];
    start_t at{l.u[k], l.v[k], 0, 0, l.z[k], 0};
    const int32_t blocks = count >> 4;
    const int32_t rest = count & (PERSP_BLOCK - 1);
    for (int32_t n = 0; n < blocks; ++n) {
        const float pu = fu;
        const float pv = fv;
        c += q.dw16;
        a += q.du16;
        b += q.dv16;
        const float4_t e = Quad(a, b) / Quad(c, c, 1.0f, 1.0f);
        fu = Lane<0>(e);
        fv = Lane<1>(e);
        int32_t f[4];
        FloorInt4(e - Quad(pu, pv), f);
        const steps_t d{(static_cast<uint32_t>(f[0]) >> 4) << q.row_up,
                        (static_cast<uint32_t>(f[1]) >> 4) << q.col_up,
                        0,
                        0,
                        q.dz_step,
                        0};
        VectorRun<Persp>(g, p, PERSP_BLOCK, at, d);
        p += PERSP_BLOCK;
        at.u += d.du * PERSP_BLOCK;
        at.v += d.dv * PERSP_BLOCK;
        at.z += q.dz_step * PERSP_BLOCK;
    }
    if (rest == 0) {
        return;
    }
    const float r = static_cast<float>(rest - 1);
    const float e = c + q.dw_dx * r;
    const float4_t end = Quad(a + q.du_dx * r, b + q.dv_dx * r) / Quad(e, e, 1.0f, 1.0f);
    uint32_t du = 0, dv = 0;
    if (rest > 1) {
        int32_t f[4];
        FloorInt4((end - Quad(fu, fv)) / Quad(r, r, 1.0f, 1.0f), f);
        du = static_cast<uint32_t>(f[0]) << q.row_up;
        dv = static_cast<uint32_t>(f[1]) << q.col_up;
    }
    PerspShort(g, tex_addr, q, p, rest, at.u, at.v, at.z, du, dv);
}

AVX2_FN void Avx2Persp()
{
    span_state_t& s = span_state;
    const targets_t g = Targets<Persp>(s);
    const vec_address_t tex_addr = VecAddress(g.tex_index);
    const float block = static_cast<float>(PERSP_BLOCK);
    const uint32_t dz_step = static_cast<uint32_t>(s.dz_step);
    const persp_poly_t q{16 - s.tex_row_shift,
                         16 - s.tex_col_shift,
                         dz_step,
                         s.du_dx,
                         s.dv_dx,
                         s.dw_dx,
                         s.du_dx * block,
                         s.dv_dx * block,
                         s.dw_dx * block,
                         _mm256_mullo_epi32(LaneIndex(), Splat(dz_step))};
    const intptr_t width = raster_viewport.width;
    const intptr_t centre = raster_viewport.centre;
    float left_x = s.left_x, right_x = s.right_x, u = s.u, v = s.v, w = s.w;
    float left_dx = s.left_dx, right_dx = s.right_dx, du_dy = s.du_dy, dv_dy = s.dv_dy, dw_dy = s.dw_dy;
    int32_t y = s.y;
    // Both halves of a triangle share the groups of eight scanlines: the
    // restarting edge's chain takes over at lane `turn` of its group.
    int32_t turn = s.next_lines > 0 ? std::max(s.lines, 0) : INT32_MAX;
    const int32_t total = std::max(s.lines, 0) + std::max(s.next_lines, 0);
    for (int32_t lines = total; lines > 0; lines -= LANES, y += LANES, turn -= LANES) {
        const int32_t n = std::min(lines, LANES);
        __m256 lx = Chain(left_x, left_dx);
        __m256 rx = Chain(right_x, right_dx);
        __m256 uc = Chain(u, du_dy);
        __m256 vc = Chain(v, dv_dy);
        __m256 wc = Chain(w, dw_dy);
        if (turn < n) {
            if (s.next_is_left) {
                left_dx = s.next_dx;
                du_dy = s.next_du_dy;
                dv_dy = s.next_dv_dy;
                dw_dy = s.next_dw_dy;
                lx = ChainFrom(lx, s.next_x, left_dx, turn);
                uc = ChainFrom(uc, s.next_u, du_dy, turn);
                vc = ChainFrom(vc, s.next_v, dv_dy, turn);
                wc = ChainFrom(wc, s.next_w, dw_dy, turn);
            } else {
                right_dx = s.next_dx;
                rx = ChainFrom(rx, s.next_x, right_dx, turn);
            }
            turn = INT32_MAX;
        }
        persp_lines_t l;
        SetUpLines(q, y, n, lx, rx, uc, vc, wc, l);
        left_x = ChainEnd(lx, left_dx, n);
        right_x = ChainEnd(rx, right_dx, n);
        u = ChainEnd(uc, du_dy, n);
        v = ChainEnd(vc, dv_dy, n);
        w = ChainEnd(wc, dw_dy, n);
        for (int k = 0; k < n; ++k) {
            const int32_t count = l.count[k];
            if (count == 0) {
                continue;
            }
            const intptr_t p = (y + k) * width + l.first[k] + centre;
            if (count < PERSP_BLOCK) {
                PerspShort(g, tex_addr, q, p, count, l.u[k], l.v[k], l.z[k], l.du[k], l.dv[k]);
            } else {
                PerspLong(g, tex_addr, q, p, count, l, k);
            }
        }
    }
    s.left_x = left_x;
    s.right_x = right_x;
    s.u = u;
    s.v = v;
    s.w = w;
    s.left_dx = left_dx;
    s.right_dx = right_dx;
    s.du_dy = du_dy;
    s.dv_dy = dv_dy;
    s.dw_dy = dw_dy;
    s.y += total;
    s.lines = std::min(s.lines, 0);
    s.next_lines = 0;
}

}  // namespace

const span_kernels_t avx2_kernels = {Avx2Fill<Tex>,     Avx2Fill<Blend>,    Avx2Fill<Add>,      Avx2Fill<MapAdd8>,
                                     Avx2Fill<MapSub8>, Avx2Fill<MapAdd32>, Avx2Fill<MapSub32>, Avx2Fill<Shadowed>,
                                     Avx2Fill<TexNoZ>,  Avx2Fill<Fog>,      Avx2Fill<Depth>,    Avx2Persp};

#endif
