// The page-turn cross-fade: packed kernel for the bulk, word-at-a-time byte
// arithmetic for the rest (and for the whole buffer on the plain path).
#include "gfx/xfade.h"

#include <algorithm>

#include "gfx/pixel.h"
#include "gfx/pixel_simd.h"

void CrossFade(uint32_t* new_pixels, const uint32_t* old_pixels, int level, int count)
{
    if (!new_pixels || !old_pixels || count <= 0) return;
    const uint32_t a = uint32_t(std::clamp(level, 0, 255));
    const int done = PackedPixels() ? pixel_simd::FadeRow(new_pixels, old_pixels, count, a) : 0;
    // Every byte, the top one too, exactly as the packed kernel does.
    const uint32_t old_cut = a * 0x01010101u, new_cut = (255 - a) * 0x01010101u;
    for (int i = done; i < count; ++i)
        new_pixels[i] = pixel_simd::AddBytes(pixel_simd::SubBytes(old_pixels[i], old_cut),
                                             pixel_simd::SubBytes(new_pixels[i], new_cut));
}
