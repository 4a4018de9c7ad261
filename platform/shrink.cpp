// Separable area averaging: a row pass into sums per colour, then a column
// pass. Positions are counted in units of 1/dst of a source pixel, so every
// weight is an integer and the weights of one destination pixel add up to the
// source size exactly.
#include "platform/shrink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

struct axis_t {
    int src = 0, dst = 0;
    std::vector<int> first;   // first source pixel of each destination pixel
    std::vector<int> offset;  // its weights start here in `weight`
    std::vector<uint32_t> weight;
};

// Taps for one axis; kept while the sizes stay (a window keeps its size for
// many frames).
axis_t row_taps, column_taps;
std::vector<uint32_t> row_sums;     // src_h rows of dst_w pixels, three sums each
std::vector<uint64_t> column_sums;  // one destination row, three sums each

void Build(axis_t& a, int src, int dst)
{
    if (a.src == src && a.dst == dst) return;
    a = axis_t{};
    a.src = src;
    a.dst = dst;
    for (int i = 0; i < dst; ++i) {
        a.offset.push_back(int(a.weight.size()));
        if (dst >= src) {
            a.first.push_back(int(int64_t(i) * src / dst));
            a.weight.push_back(uint32_t(src));
            continue;
        }
        const int64_t lo = int64_t(i) * src, hi = lo + src;
        const int j0 = int(lo / dst), j1 = int((hi - 1) / dst);
        a.first.push_back(j0);
        for (int j = j0; j <= j1; ++j)
            a.weight.push_back(uint32_t(std::min(hi, int64_t(j + 1) * dst) - std::max(lo, int64_t(j) * dst)));
    }
    a.offset.push_back(int(a.weight.size()));
}

// The channel under `mask` of pixel v as 0..255: its bits repeated from the
// top, so that full scale stays full scale.
template <uint32_t Mask>
inline uint32_t Channel(uint32_t v)
{
    constexpr int low = std::countr_zero(Mask), bits = std::popcount(Mask);
    const uint32_t c = (v & Mask) >> low;
    if constexpr (bits >= 8) {
        return c;
    } else {
        return (c << (8 - bits)) | (c >> (2 * bits - 8));
    }
}

template <pixel_format_t F>
inline void Decode(const uint8_t* p, uint32_t* r, uint32_t* g, uint32_t* b)
{
    constexpr pixel_traits_t t = PixelTraits(F);
    static_assert(t.bytes == 2 || t.bytes == 4);
    std::conditional_t<t.bytes == 2, uint16_t, uint32_t> v;
    std::memcpy(&v, p, sizeof v);
    *r = Channel<t.red_mask>(v);
    *g = Channel<t.green_mask>(v);
    *b = Channel<t.blue_mask>(v);
}

// The row pass: every source row into dst_w sums per colour.
template <pixel_format_t F>
void RowPass(const uint8_t* src, int src_h, int pitch, int dst_w)
{
    constexpr int bytes = PixelTraits(F).bytes;
    for (int y = 0; y < src_h; ++y) {
        const uint8_t* line = src + size_t(y) * pitch;
        uint32_t* out = row_sums.data() + size_t(y) * dst_w * 3;
        for (int i = 0; i < dst_w; ++i) {
            uint32_t sr = 0, sg = 0, sb = 0;
            const int n = row_taps.offset[size_t(i) + 1] - row_taps.offset[size_t(i)];
            const uint32_t* w = row_taps.weight.data() + row_taps.offset[size_t(i)];
            const uint8_t* p = line + size_t(row_taps.first[size_t(i)]) * bytes;
            for (int k = 0; k < n; ++k, p += bytes) {
                uint32_t r, g, b;
                Decode<F>(p, &r, &g, &b);
                sr += w[k] * r;
                sg += w[k] * g;
                sb += w[k] * b;
            }
            out[3 * i] = sr;
            out[3 * i + 1] = sg;
            out[3 * i + 2] = sb;
        }
    }
}

}  // namespace

int ShrinkPicture(const uint8_t* src, int src_w, int src_h, int pitch, pixel_format_t format, uint32_t* dst, int dst_w,
                  int dst_h)
{
    using enum pixel_format_t;
    if (!src || !dst || src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return 0;
    if (format != Xrgb8888 && format != Rgb565 && format != Rgb555) return 0;
    Build(row_taps, src_w, dst_w);
    Build(column_taps, src_h, dst_h);
    row_sums.resize(size_t(src_h) * dst_w * 3);
    if (format == Xrgb8888)
        RowPass<Xrgb8888>(src, src_h, pitch, dst_w);
    else if (format == Rgb565)
        RowPass<Rgb565>(src, src_h, pitch, dst_w);
    else
        RowPass<Rgb555>(src, src_h, pitch, dst_w);
    const uint64_t scale = uint64_t(src_w) * uint64_t(src_h);
    const auto level = [scale](uint64_t sum) { return uint32_t((sum + scale / 2) / scale); };
    column_sums.resize(size_t(dst_w) * 3);
    for (int j = 0; j < dst_h; ++j) {
        std::fill(column_sums.begin(), column_sums.end(), 0);
        const int n = column_taps.offset[size_t(j) + 1] - column_taps.offset[size_t(j)];
        const uint32_t* w = column_taps.weight.data() + column_taps.offset[size_t(j)];
        for (int k = 0; k < n; ++k) {
            const uint32_t* s = row_sums.data() + size_t(column_taps.first[size_t(j)] + k) * dst_w * 3;
            for (size_t c = 0; c < column_sums.size(); ++c) column_sums[c] += uint64_t(w[k]) * s[c];
        }
        uint32_t* out = dst + size_t(j) * dst_w;
        for (int i = 0; i < dst_w; ++i)
            out[i] = (level(column_sums[3 * size_t(i)]) << 16) | (level(column_sums[3 * size_t(i) + 1]) << 8) |
                     level(column_sums[3 * size_t(i) + 2]);
    }
    return 1;
}
