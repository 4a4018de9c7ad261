// Internal to the rasteriser: four single-precision lanes, each computed
// exactly as the scalar operation would be (IEEE single precision in the
// current rounding mode, no fused operations), so that the edge walk and the
// perspective filler can do four divisions in one instruction and get the
// same bits. SSE where the target has it, plain floats elsewhere.
#pragma once
#include <cstdint>

#include "raster/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct float4_t {
#if defined(__SSE2__)
    __m128 v;
#else
    float v[4];
#endif
};

#if defined(__SSE2__)

inline float4_t Quad(float a, float b = 0.0f, float c = 0.0f, float d = 0.0f) { return {_mm_setr_ps(a, b, c, d)}; }
inline float4_t Splat4(float a) { return {_mm_set1_ps(a)}; }
inline float4_t operator+(float4_t a, float4_t b) { return {_mm_add_ps(a.v, b.v)}; }
inline float4_t operator-(float4_t a, float4_t b) { return {_mm_sub_ps(a.v, b.v)}; }
inline float4_t operator*(float4_t a, float4_t b) { return {_mm_mul_ps(a.v, b.v)}; }
inline float4_t operator/(float4_t a, float4_t b) { return {_mm_div_ps(a.v, b.v)}; }

template <int K>
inline float Lane(float4_t a)
{
    if constexpr (K == 0) {
        return _mm_cvtss_f32(a.v);
    } else {
        return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(K, K, K, K)));
    }
}

// FloorInt of each lane. Truncation gives INT32_MIN for NaN and values out
// of range, which must not take the step down below it.
inline void FloorInt4(float4_t x, int32_t out[4])
{
    const __m128i t = _mm_cvttps_epi32(x.v);
    const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x.v));
    const __m128i lowest = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
    const __m128i floor = _mm_add_epi32(t, _mm_andnot_si128(lowest, above));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), floor);
}

#else

inline float4_t Quad(float a, float b = 0.0f, float c = 0.0f, float d = 0.0f) { return {{a, b, c, d}}; }
inline float4_t Splat4(float a) { return {{a, a, a, a}}; }
#define VUSK_QUAD_OP(op)                                                                   \
    inline float4_t operator op(float4_t a, float4_t b)                                    \
    {                                                                                      \
        return {{a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], a.v[3] op b.v[3]}}; \
    }
VUSK_QUAD_OP(+)
VUSK_QUAD_OP(-)
VUSK_QUAD_OP(*)
VUSK_QUAD_OP(/)
#undef VUSK_QUAD_OP

template <int K>
inline float Lane(float4_t a)
{
    return a.v[K];
}

inline void FloorInt4(float4_t x, int32_t out[4])
{
    for (int k = 0; k < 4; ++k) {
        out[k] = FloorInt(x.v[k]);
    }
}

#endif
