// Packed kernels of the pixel operations, internal to gfx/ (pixel.cpp and
// xfade.cpp). Each works on the leading multiple of 4 pixels of a run with
// SSE2 saturating byte arithmetic and returns how many pixels it did; the
// caller finishes the rest with its plain code. Where SSE2 is not compiled in
// they do nothing and return 0.
#pragma once
#include <cstdint>

namespace pixel_simd {

// True when the processor can run the kernels (the SSE2 feature bit).
bool Available();

// Rectangle tints of one row with colour 0x00RRGGBB (each channel 0..255);
// the written top byte is 0.
int MixRow(uint32_t* row, int count, uint32_t colour);     // (c + k) >> 1
int BrightRow(uint32_t* row, int count, uint32_t colour);  // c + k, saturating
int DarkRow(uint32_t* row, int count, uint32_t colour);    // c - k, saturating

// dst[i] += src[i], every byte saturating.
int AddRow(uint32_t* dst, const uint32_t* src, int count);

// Every byte of every pixel + or - the bytes of k, saturating.
int AddConstant(uint32_t* pixels, int count, uint32_t k);
int SubConstant(uint32_t* pixels, int count, uint32_t k);

// next[i] = min(max(old - a, 0) + max(next - (255 - a), 0), 255) per byte.
int FadeRow(uint32_t* next, const uint32_t* old, int count, uint32_t a);

}  // namespace pixel_simd
