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

AVX2_FN void Avx2Persp()
{
    const targets_t g = Targets<Persp>(span_state);
    persp_runs_t runs;
    persp_run_t r;
    while (runs.Next(r)) {
        if (r.count >= VECTOR_MIN) {
            VectorRun<Persp>(g, r.p, r.count, r.a, r.d);
        } else {
            ScalarRun<Persp, true>(g, r.p, r.count, r.a, r.d);
        }
    }
    runs.Finish();
}

}  // namespace

const span_kernels_t avx2_kernels = {Avx2Fill<Tex>,     Avx2Fill<Blend>,    Avx2Fill<Add>,      Avx2Fill<MapAdd8>,
                                     Avx2Fill<MapSub8>, Avx2Fill<MapAdd32>, Avx2Fill<MapSub32>, Avx2Fill<Shadowed>,
                                     Avx2Fill<TexNoZ>,  Avx2Fill<Fog>,      Avx2Fill<Depth>,    Avx2Persp};

#endif
