// Pixel operations. Each has a plain per-byte path and, on x86-64, a packed
// SSE2 path doing the same saturating byte arithmetic 16 bytes per step; both
// write identical bytes (the tests compare them). Tails shorter than a packed
// step always go through the plain code.
#include "gfx/pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/pixel_simd.h"

namespace {

int packed_path = 0;  // set by CheckProcessor; read by every packed-capable operation

constexpr uint32_t kColourMask = 0x00FFFFFF;

using pixel_simd::AddBytes;
using pixel_simd::SubBytes;

// ---- per-byte arithmetic of the plain path ------------------------------------

enum class tint_t { mix, bright, dark };

// One channel of a rectangle tint, kept inside 0..255 on both sides so an
// out-of-range colour never spills into the neighbouring channel.
template <tint_t Op>
inline uint32_t TintChannel(uint32_t c, int k)
{
    int v;
    if constexpr (Op == tint_t::mix)
        v = (int(c) + k) >> 1;
    else if constexpr (Op == tint_t::bright)
        v = int(c) + k;
    else
        v = int(c) - k;
    return uint32_t(std::clamp(v, 0, 255));
}

template <tint_t Op>
inline uint32_t TintPixel(uint32_t p, int r, int g, int b)
{
    return TintChannel<Op>((p >> 16) & 0xFF, r) << 16 | TintChannel<Op>((p >> 8) & 0xFF, g) << 8 |
           TintChannel<Op>(p & 0xFF, b);
}

// ---- clipping shared by the clipped image operations ----------------------------

struct clip_t {
    int dst_x, dst_y;  // first destination pixel
    int src_x, src_y;  // first source pixel
    int cols, rows;    // size of the overlap
};

// Clips a w x h source placed at (x, y) against a W x H destination; false
// when nothing overlaps. 64-bit sums so that far-off positions cannot wrap.
bool ClipImage(int W, int H, int64_t x, int64_t y, int64_t w, int64_t h, clip_t* c)
{
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return false;
    if (x + w <= 0 || y + h <= 0 || x >= W || y >= H) return false;
    int64_t src_y = 0, src_x = 0;
    if (y < 0) {
        src_y = -y;
        h += y;
        y = 0;
    }
    if (y + h > H) h = H - y;
    int64_t visible = w;
    if (x + w > W) visible = W - x;
    if (x < 0) {
        src_x = -x;
        visible += x;
        x = 0;
    }
    *c = {int(x), int(y), int(src_x), int(src_y), int(visible), int(h)};
    return true;
}

// Clips a src_width x src_height source at (x, y) against the width x height
// buffer and hands each overlapping row to row_op(dst, src, cols). Nothing
// happens for a null buffer or source.
template <typename Src, typename RowOp>
void ForClippedRows(uint32_t* buffer, int width, int height, int x, int y, const Src* source, int src_width,
                    int src_height, RowOp row_op)
{
    clip_t c;
    if (!buffer || !source || !ClipImage(width, height, x, y, src_width, src_height, &c)) return;
    const Src* src = source + size_t(c.src_y) * size_t(src_width) + c.src_x;
    uint32_t* dst = buffer + size_t(c.dst_y) * size_t(width) + c.dst_x;
    for (int row = 0; row < c.rows; ++row, src += src_width, dst += width) row_op(dst, src, c.cols);
}

// Rectangle cut to the buffer; false when empty.
bool ClipRect(int pitch, int height, int* x1, int* y1, int* x2, int* y2)
{
    *x1 = std::max(*x1, 0);
    *y1 = std::max(*y1, 0);
    *x2 = std::min(*x2, pitch);
    *y2 = std::min(*y2, height);
    return *x1 < *x2 && *y1 < *y2;
}

template <tint_t Op>
int TintRowPacked(uint32_t* row, int count, uint32_t colour)
{
    if constexpr (Op == tint_t::mix)
        return pixel_simd::MixRow(row, count, colour);
    else if constexpr (Op == tint_t::bright)
        return pixel_simd::BrightRow(row, count, colour);
    else
        return pixel_simd::DarkRow(row, count, colour);
}

template <tint_t Op>
void TintArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b)
{
    if (!buffer || !ClipRect(pitch, height, &x1, &y1, &x2, &y2)) return;
    // The packed kernels take colours inside 0..255 only.
    const bool packed = packed_path && r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
    const uint32_t colour = packed ? uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b) : 0;
    for (int y = y1; y < y2; ++y) {
        uint32_t* p = buffer + size_t(y) * size_t(pitch) + x1;
        const int n = x2 - x1;
        const int done = packed ? TintRowPacked<Op>(p, n, colour) : 0;
        for (int i = done; i < n; ++i) p[i] = TintPixel<Op>(p[i], r, g, b);
    }
}

}  // namespace

void CheckProcessor() { packed_path = pixel_simd::Available() ? 1 : 0; }

int PackedPixels() { return packed_path; }

void SetPackedPixels(int on)
{
    if (on)
        CheckProcessor();
    else
        packed_path = 0;
}

void MixArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b)
{
    TintArea<tint_t::mix>(buffer, pitch, height, x1, y1, x2, y2, r, g, b);
}

void BrightArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b)
{
    TintArea<tint_t::bright>(buffer, pitch, height, x1, y1, x2, y2, r, g, b);
}

void DarkArea(uint32_t* buffer, int pitch, int height, int x1, int y1, int x2, int y2, int r, int g, int b)
{
    TintArea<tint_t::dark>(buffer, pitch, height, x1, y1, x2, y2, r, g, b);
}

void DrawBMP(uint32_t* buffer, int pitch, int height, int x, int y, const bitmap_t& bitmap)
{
    DrawBMPClipped(buffer, pitch, height, x, y, bitmap.pixels, bitmap.width, bitmap.height);
}

void DrawBMPClipped(uint32_t* buffer, int width, int height, int x, int y, const uint32_t* pixels, int image_width,
                    int image_height)
{
    ForClippedRows(
        buffer, width, height, x, y, pixels, image_width, image_height,
        [](uint32_t* dst, const uint32_t* src, int cols) { std::memcpy(dst, src, sizeof(uint32_t) * size_t(cols)); });
}

void AddBMPClipped(uint32_t* buffer, int width, int height, int x, int y, const uint32_t* pixels, int image_width,
                   int image_height)
{
    clip_t c;
    if (packed_path && buffer && pixels && ClipImage(width, height, x, y, image_width, image_height, &c) &&
        pixel_simd::AddRect(buffer + size_t(c.dst_y) * size_t(width) + c.dst_x, width,
                            pixels + size_t(c.src_y) * size_t(image_width) + c.src_x, image_width, c.cols, c.rows))
        return;
    ForClippedRows(buffer, width, height, x, y, pixels, image_width, image_height,
                   [](uint32_t* dst, const uint32_t* src, int cols) {
                       const int done = packed_path ? pixel_simd::AddRow(dst, src, cols) : 0;
                       for (int i = done; i < cols; ++i) dst[i] = AddBytes(dst[i], src[i]);
                   });
}

void SubMaskClipped(uint32_t* buffer, int width, int height, int x, int y, const uint8_t* mask, int mask_width,
                    int mask_height)
{
    ForClippedRows(buffer, width, height, x, y, mask, mask_width, mask_height,
                   [](uint32_t* dst, const uint8_t* src, int cols) {
                       for (int i = 0; i < cols; ++i) {
                           const uint32_t m = src[i];
                           if (m) dst[i] = (dst[i] & ~kColourMask) | SubBytes(dst[i] & kColourMask, m * 0x010101u);
                       }
                   });
}

void AddBMPScaled(uint32_t* buffer, int width, int height, float x, float y, const uint32_t* pixels, int image_width,
                  int image_height, float scale_x, float scale_y)
{
    // Positions and sizes far beyond any frame are refused before they reach
    // an integer conversion.
    constexpr float kFar = 1073741824.0f;  // 2^30
    if (!buffer || !pixels || image_width <= 0 || image_height <= 0 || width <= 0 || height <= 0) return;
    if (!(scale_x > 0 && scale_y > 0 && std::fabs(x) < kFar && std::fabs(y) < kFar)) return;
    const float fw = float(image_width) * scale_x;
    const float fh = float(image_height) * scale_y;
    if (!(fw < kFar && fh < kFar)) return;

    // 1-2: integer corner, sub-pixel offsets and drawn size.
    const int ix = int(x), iy = int(y);
    float ox = 1.0f - (x - float(ix));
    float oy = 1.0f - (y - float(iy));
    if (ox == 1.0f) ox = 0;
    if (oy == 1.0f) oy = 0;
    const int dw = int(fw), dh = int(fh);
    if (dw <= 0 || dh <= 0) return;

    // 3-4: 16.16 source steps from single-precision reciprocals, and the start
    // fractions as 32-bit binary fractions.
    const float rx = 1.0f / scale_x, ry = 1.0f / scale_y;
    const float fstep_x = 65536.0f * rx, fstep_y = 65536.0f * ry;
    if (!(fstep_x < 2147483648.0f && fstep_y < 2147483648.0f)) return;
    const uint32_t step_x = uint32_t(fstep_x), step_y = uint32_t(fstep_y);
    const uint32_t fx0 = uint32_t(int64_t(std::min(ox / scale_x, 0.5f) * 4294967296.0f));
    const uint32_t fy0 = uint32_t(int64_t(std::min(oy / scale_y, 0.5f) * 4294967296.0f));

    // 5: clip; skipped destination rows and columns move the source start by
    // the reciprocal scale.
    clip_t c;
    if (!ClipImage(width, height, ix, iy, dw, dh, &c)) return;
    int64_t src_col = c.src_x ? int64_t(float(c.src_x) * rx) : 0;
    int64_t src_row = c.src_y ? int64_t(float(c.src_y) * ry) : 0;
    int cols = c.cols;
    int rows = c.rows - 1;  // the last destination row is never drawn
    if (rows <= 0) return;

    // The stepping never leaves the source: the last column and row it would
    // reach are computed once and the run shortened if float rounding at the
    // edges would carry it past.
    auto reach = [](uint32_t start, uint32_t step, int64_t n) {
        return int64_t((uint64_t(start) + uint64_t(n) * uint64_t(step) * 65536u) >> 32);
    };
    if (src_col >= image_width || src_row >= image_height) return;
    while (cols > 0 && src_col + reach(fx0, step_x, cols - 1) >= image_width) --cols;
    while (rows > 0 && src_row + reach(fy0, step_y, rows - 1) >= image_height) --rows;

    // 6: draw.
    const uint32_t int_x = step_x >> 16, frac_x = (step_x & 0xFFFF) << 16;
    const uint32_t int_y = step_y >> 16, frac_y = (step_y & 0xFFFF) << 16;
    const uint32_t* row_start = pixels + size_t(src_row) * size_t(image_width) + size_t(src_col);
    uint32_t* dst = buffer + size_t(c.dst_y) * size_t(width) + c.dst_x;
    uint32_t acc_y = fy0;
    for (int r = 0; r < rows; ++r, dst += width) {
        const uint32_t* src = row_start;
        uint32_t acc_x = fx0;
        for (int i = 0; i < cols; ++i) {
            dst[i] = (dst[i] & ~kColourMask) | AddBytes(dst[i] & kColourMask, *src & kColourMask);
            src += int_x;
            const uint32_t before = acc_x;
            acc_x += frac_x;
            if (acc_x < before) ++src;
        }
        row_start += size_t(int_y) * size_t(image_width);
        const uint32_t before = acc_y;
        acc_y += frac_y;
        if (acc_y < before) row_start += image_width;
    }
}

void CopyArea(uint32_t* dest, const uint32_t* source, int pitch, int x1, int y1, int x2, int y2)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, pitch);
    if (!dest || !source || x2 <= x1 || y2 <= y1) return;
    for (int y = y1; y < y2; ++y) {
        const size_t at = size_t(y) * size_t(pitch) + x1;
        std::memmove(dest + at, source + at, sizeof(uint32_t) * size_t(x2 - x1));
    }
}

void BrightBuffer(uint32_t* buffer, int count, int amount)
{
    if (!buffer || count <= 0 || amount <= 0) return;
    const uint32_t k = uint32_t(std::min(amount, 255)) * 0x010101u;  // top byte untouched
    const int done = packed_path ? pixel_simd::AddConstant(buffer, count, k) : 0;
    for (int i = done; i < count; ++i) buffer[i] = AddBytes(buffer[i], k);
}

void DarkBuffer(uint32_t* buffer, int count, int amount)
{
    if (!buffer || count <= 0 || amount <= 0) return;
    const uint32_t k = uint32_t(std::min(amount, 255)) * 0x010101u;
    const int done = packed_path ? pixel_simd::SubConstant(buffer, count, k) : 0;
    for (int i = done; i < count; ++i) buffer[i] = SubBytes(buffer[i], k);
}
