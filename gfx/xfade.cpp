// The page-turn cross-fade: packed kernel for the bulk, per-byte loop for the
// rest (and for the whole buffer on the plain path).
#include "gfx/xfade.h"

#include <algorithm>

#include "gfx/pixel.h"
#include "gfx/pixel_simd.h"

void CrossFade(uint32_t* new_pixels, const uint32_t* old_pixels, int level, int count)
{
    if (!new_pixels || !old_pixels || count <= 0)
        return;
    const uint32_t a = uint32_t(std::clamp(level, 0, 255));
    const int done = PackedPixels() ? pixel_simd::FadeRow(new_pixels, old_pixels, count, a) : 0;
    // Every byte, the top one too, exactly as the packed kernel does.
    auto* next = reinterpret_cast<uint8_t*>(new_pixels + done);
    auto* old = reinterpret_cast<const uint8_t*>(old_pixels + done);
    const int bytes = 4 * (count - done);
    for (int i = 0; i < bytes; ++i) {
        const int from_old = std::max(int(old[i]) - int(a), 0);
        const int from_new = std::max(int(next[i]) - int(255 - a), 0);
        next[i] = uint8_t(std::min(from_old + from_new, 255));
    }
}
