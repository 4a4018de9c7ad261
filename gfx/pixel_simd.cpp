// SSE2 kernels of the pixel operations: 4 pixels (16 bytes) per step with
// unaligned loads, so callers need no alignment.
#include "gfx/pixel_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixel_simd {

#if defined(__SSE2__)

namespace {

constexpr int kStep = 4;  // pixels per 128-bit register

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Applies `op` to every full step of the row in place, four registers per
// turn so that independent steps overlap; returns pixels done.
template <typename Op>
int InPlace(uint32_t* row, int count, Op op)
{
    const int n4 = count - count % (4 * kStep);
    int i = 0;
    for (; i < n4; i += 4 * kStep) {
        const __m128i a = op(Load(row + i));
        const __m128i b = op(Load(row + i + kStep));
        const __m128i c = op(Load(row + i + 2 * kStep));
        const __m128i d = op(Load(row + i + 3 * kStep));
        Store(row + i, a);
        Store(row + i + kStep, b);
        Store(row + i + 2 * kStep, c);
        Store(row + i + 3 * kStep, d);
    }
    const int n = count - count % kStep;
    for (; i < n; i += kStep) Store(row + i, op(Load(row + i)));
    return n;
}

}  // namespace

bool Available()
{
#if defined(__x86_64__) || defined(__i386__)
    // x86-64 always has SSE2; the check stays so the choice is made the same
    // way as on processors where it is optional.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    // Elsewhere SSE2 is wasm SIMD, chosen when building: a browser without
    // it does not load the program at all.
    return true;
#endif
}

int MixRow(uint32_t* row, int count, uint32_t colour)
{
    const __m128i k = _mm_set1_epi32(int(colour));
    // (c + k) >> 1 without widening: (c & k) + ((c ^ k) >> 1), never above 255.
    // The colour's top byte is 0 and the mask drops the top byte of the half,
    // so the sum's top byte is 0 as the operation requires.
    const __m128i low7 = _mm_set1_epi32(0x007F7F7F);
    return InPlace(row, count, [&](__m128i c) {
        const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(c, k), 1), low7);
        return _mm_add_epi8(_mm_and_si128(c, k), half);
    });
}

int BrightRow(uint32_t* row, int count, uint32_t colour)
{
    const __m128i k = _mm_set1_epi32(int(colour));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    return InPlace(row, count, [&](__m128i c) { return _mm_and_si128(_mm_adds_epu8(c, k), rgb); });
}

int DarkRow(uint32_t* row, int count, uint32_t colour)
{
    const __m128i k = _mm_set1_epi32(int(colour));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    return InPlace(row, count, [&](__m128i c) { return _mm_and_si128(_mm_subs_epu8(c, k), rgb); });
}

int AddRow(uint32_t* dst, const uint32_t* src, int count)
{
    const int n = count - count % kStep;
    for (int i = 0; i < n; i += kStep) Store(dst + i, _mm_adds_epu8(Load(dst + i), Load(src + i)));
    return n;
}

int AddRect(uint32_t* dst, int dst_pitch, const uint32_t* src, int src_pitch, int cols, int rows)
{
    for (int r = 0; r < rows; ++r, dst += dst_pitch, src += src_pitch) {
        int i = 0;
        for (; i + kStep <= cols; i += kStep) Store(dst + i, _mm_adds_epu8(Load(dst + i), Load(src + i)));
        for (; i < cols; ++i) {
            const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(int(dst[i])), _mm_cvtsi32_si128(int(src[i])));
            dst[i] = uint32_t(_mm_cvtsi128_si32(sum));
        }
    }
    return rows;
}

int AddConstant(uint32_t* pixels, int count, uint32_t k)
{
    const __m128i kk = _mm_set1_epi32(int(k));
    return InPlace(pixels, count, [&](__m128i c) { return _mm_adds_epu8(c, kk); });
}

int SubConstant(uint32_t* pixels, int count, uint32_t k)
{
    const __m128i kk = _mm_set1_epi32(int(k));
    return InPlace(pixels, count, [&](__m128i c) { return _mm_subs_epu8(c, kk); });
}

int FadeRow(uint32_t* next, const uint32_t* old, int count, uint32_t a)
{
    const __m128i old_cut = _mm_set1_epi8(char(a));
    const __m128i new_cut = _mm_set1_epi8(char(255 - a));
    auto fade = [&](int i) {
        const __m128i o = _mm_subs_epu8(Load(old + i), old_cut);
        const __m128i v = _mm_subs_epu8(Load(next + i), new_cut);
        Store(next + i, _mm_adds_epu8(o, v));
    };
    // Four registers per turn keep more loads in flight; the frame is larger
    // than the second-level cache, so this loop is bound by memory.
    const int n4 = count - count % (4 * kStep);
    int i = 0;
    for (; i < n4; i += 4 * kStep) {
        fade(i);
        fade(i + kStep);
        fade(i + 2 * kStep);
        fade(i + 3 * kStep);
    }
    const int n = count - count % kStep;
    for (; i < n; i += kStep) fade(i);
    return n;
}

#else  // no SSE2: the plain paths do everything

bool Available() { return false; }
int MixRow(uint32_t*, int, uint32_t) { return 0; }
int BrightRow(uint32_t*, int, uint32_t) { return 0; }
int DarkRow(uint32_t*, int, uint32_t) { return 0; }
int AddRow(uint32_t*, const uint32_t*, int) { return 0; }
int AddRect(uint32_t*, int, const uint32_t*, int, int, int) { return 0; }
int AddConstant(uint32_t*, int, uint32_t) { return 0; }
int SubConstant(uint32_t*, int, uint32_t) { return 0; }
int FadeRow(uint32_t*, const uint32_t*, int, uint32_t) { return 0; }

#endif

}  // namespace pixel_simd
