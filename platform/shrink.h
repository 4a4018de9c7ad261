// Inside the platform layer: reduces a picture for a window smaller than the
// frame. Every source pixel counts by the share of its area that falls into
// each destination pixel, so a line one pixel wide still shows (dimmed) at any
// reduction instead of falling between samples.
#pragma once
#include <cstdint>

#include "platform/pixel_format.h"

// Reduces `src` (src_w x src_h pixels, `pitch` bytes a row, in the screen
// format `format`: Xrgb8888, Rgb565 or Rgb555) to dst_w x dst_h pixels
// 0x00RRGGBB, rows of dst_w. A destination axis as large as the source or
// larger takes the nearest source pixel instead. Returns 1, or 0 with dst
// untouched for another format or an empty picture.
int ShrinkPicture(const uint8_t* src, int src_w, int src_h, int pitch, pixel_format_t format, uint32_t* dst, int dst_w,
                  int dst_h);
