// Packed kernels of the pixel operations and the word-at-a-time byte
// arithmetic of their plain paths, internal to gfx/ (pixel.cpp, xfade.cpp).
// Each kernel works on the leading multiple of 4 pixels of a run with
// SSE2 saturating byte arithmetic and returns how many pixels it did; the
// caller finishes the rest with its plain code. Where SSE2 is not compiled in
// they do nothing and return 0.
#pragma once
#include <cstdint>

namespace pixel_simd {

// Saturating add / subtract of every byte of a and b, four bytes at once in a
// 32-bit word: the low seven bits of each byte are summed apart from the top
// bit so no carry crosses a byte, and the bytes that overflowed (or borrowed)
// are then forced to 255 (or 0).
constexpr uint32_t kLow7 = 0x7F7F7F7F;
constexpr uint32_t kHigh = 0x80808080;

inline uint32_t AddBytes(uint32_t a, uint32_t b)
{
    const uint32_t sum = ((a & kLow7) + (b & kLow7)) ^ ((a ^ b) & kHigh);
    const uint32_t over = ((a & b) | ((a | b) & ~sum)) & kHigh;
    return sum | ((over >> 7) * 0xFF);
}

inline uint32_t SubBytes(uint32_t a, uint32_t b)
{
    const uint32_t diff = ((a | kHigh) - (b & kLow7)) ^ ((a ^ ~b) & kHigh);
    const uint32_t borrow = ((~a & b) | ((~a | b) & diff)) & kHigh;
    return diff & ~((borrow >> 7) * 0xFF);
}

// True when the processor can run the kernels (the SSE2 feature bit).
bool Available();

// Rectangle tints of one row with colour 0x00RRGGBB (each channel 0..255);
// the written top byte is 0.
int MixRow(uint32_t* row, int count, uint32_t colour);     // (c + k) >> 1
int BrightRow(uint32_t* row, int count, uint32_t colour);  // c + k, saturating
int DarkRow(uint32_t* row, int count, uint32_t colour);    // c - k, saturating

// dst[i] += src[i], every byte saturating.
int AddRow(uint32_t* dst, const uint32_t* src, int count);

// The same over `rows` rows of `cols` pixels, the rows `dst_pitch` and
// `src_pitch` pixels apart, tails included: small images (a glyph is a few
// pixels wide) in one call rather than a call and a plain tail per row.
// Returns the rows done: all of them, or 0 without SSE2.
int AddRect(uint32_t* dst, int dst_pitch, const uint32_t* src, int src_pitch, int cols, int rows);

// Every byte of every pixel + or - the bytes of k, saturating.
int AddConstant(uint32_t* pixels, int count, uint32_t k);
int SubConstant(uint32_t* pixels, int count, uint32_t k);

// next[i] = min(max(old - a, 0) + max(next - (255 - a), 0), 255) per byte.
int FadeRow(uint32_t* next, const uint32_t* old, int count, uint32_t a);

}  // namespace pixel_simd
