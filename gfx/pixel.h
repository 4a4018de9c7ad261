// Drawing primitives on 32-bit pixel buffers (0x00RRGGBB, row-major, pitch =
// width in pixels): opaque, additive and scaled image copies, 8-bit masks,
// rectangle tints and whole-buffer fades. None allocates, none reports errors.
//
// Coordinates are pixels from the buffer's top-left corner. Rectangles are
// x1, y1, x2, y2 and cover x1 <= x < x2, y1 <= y < y2. Channel arithmetic is
// per byte, unsigned, saturating (additions stop at 255, subtractions at 0).
// The top byte of a frame pixel carries no meaning; each operation says what
// it does to it. All pointers are borrowed for the call only.
#pragma once
#include <cstdint>

#include "gfx/image.h"

// Processor check: chooses the packed path (SSE2, 16 bytes per step) when the
// processor has it, else the plain per-byte path. Start-up calls it once;
// before that the plain path runs. Both paths give identical bytes.
void CheckProcessor();

// 1 when the packed path is in use. SetPackedPixels(0) forces the plain path;
// SetPackedPixels(1) enables the packed one only where the processor has it.
// For tests and benchmarks.
int PackedPixels();
void SetPackedPixels(int on);

// Rectangle tints. Per channel c with colour component k (0..255):
//   MixArea    c' = min((c + k) >> 1, 255)   (average with the colour)
//   BrightArea c' = min(c + k, 255)
//   DarkArea   c' = max(c - k, 0)
// The written pixel has a top byte of 0. The rectangle is cut to the buffer
// (pitch x height) so a stray rectangle never writes outside it.
void MixArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b);
void BrightArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b);
void DarkArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b);

// Opaque copy of `bitmap` with its top-left corner at (x, y). Meant for images
// that fit (backgrounds); the part outside pitch x height is cut away. A null
// bitmap draws nothing.
void DrawBMP(uint32_t* buffer, int pitch, int height, int x, int y, const bitmap_t& bitmap);

// Clipped image operations on a width x height destination; the source is
// image_width x image_height pixels (pitch = image_width) placed with its
// top-left corner at (x, y), which may lie outside the destination (negative
// or beyond); only the overlap is touched.
//   DrawBMPClipped  stores the source pixel (top byte included).
//   AddBMPClipped   adds all four bytes with saturation (a loaded image's top
//                   byte is 0, so the destination's top byte stays).
void DrawBMPClipped(uint32_t* buffer, int width, int height, int x, int y, const uint32_t* pixels, int image_width,
                    int image_height);
void AddBMPClipped(uint32_t* buffer, int width, int height, int x, int y, const uint32_t* pixels, int image_width,
                   int image_height);

// Darkens through an 8-bit mask (mask_width x mask_height bytes, pitch =
// mask_width) placed at (x, y), clipped like DrawBMPClipped: where the mask
// byte m is not 0, blue, green and red each become max(channel - m, 0) (top
// byte kept); where m is 0 the pixel is untouched.
void SubMaskClipped(uint32_t* buffer, int width, int height, int x, int y, const uint8_t* mask, int mask_width,
                    int mask_height);

// Saturating add (blue, green, red; top byte kept) of the image scaled by
// scale_x, scale_y (> 0), its top-left corner at the sub-pixel position
// (x, y). The drawn size is trunc(image_width * scale_x) x trunc(image_height
// * scale_y) and its last row is never drawn. Source stepping is 16.16 fixed
// point; clipped to the width x height destination. Non-positive or non-finite
// scales draw nothing.
void AddBMPScaled(uint32_t* buffer, int width, int height, float x, float y, const uint32_t* pixels, int image_width,
                  int image_height, float scale_x, float scale_y);

// Copies the rectangle from `source` into `dest` at the same place; both have
// `pitch` pixels per row and the caller keeps the rectangle inside them.
// Nothing when x2 <= x1 or y2 <= y1.
void CopyArea(uint32_t* dest, const uint32_t* source, int pitch, int x1, int y1, int x2, int y2);

// Whole-buffer fades over `count` pixels: blue, green and red get + amount
// (BrightBuffer, clamp 255) or - amount (DarkBuffer, clamp 0); the top byte is
// kept. An amount above 255 counts as 255; 0 or below does nothing.
void BrightBuffer(uint32_t* buffer, int count, int amount);
void DarkBuffer(uint32_t* buffer, int count, int amount);
