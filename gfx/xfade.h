// The page-turn cross-fade between two frames.
#pragma once
#include <cstdint>

// Blends `old_pixels` into `new_pixels` (which receives the result) over
// `count` pixels of both buffers. level is clamped to 0..255; with a = level,
// every byte (the top byte too) becomes
//   min(max(old - a, 0) + max(new - (255 - a), 0), 255),
// so level 0 gives the old picture exactly and 255 the new one; half way, mid
// and dark tones sink towards black while bright ones stay. The buffers are
// borrowed for the call and must not overlap unless they are the same.
void CrossFade(uint32_t* new_pixels, const uint32_t* old_pixels, int level, int count);
