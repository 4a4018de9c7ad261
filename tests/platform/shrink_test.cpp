// The reduction for windows smaller than the frame: thin lines must survive
// any reduction, and areas keep their colour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/shrink.h"

namespace {

// A picture in a screen format, filled by a function of x, y giving 0x00RRGGBB.
constexpr pixel_format_t X8888 = pixel_format_t::Xrgb8888, R565 = pixel_format_t::Rgb565, R555 = pixel_format_t::Rgb555;

template <typename Fill>
std::vector<uint8_t> Picture(int w, int h, pixel_format_t format, Fill fill)
{
    const int bytes = format == X8888 ? 4 : 2;
    std::vector<uint8_t> p(size_t(w) * h * bytes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = fill(x, y);
            uint8_t* at = p.data() + (size_t(y) * w + x) * bytes;
            if (format == X8888) {
                std::memcpy(at, &c, 4);
                continue;
            }
            const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            const uint16_t v = format == R565 ? uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                              : uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            std::memcpy(at, &v, 2);
        }
    return p;
}

std::vector<uint32_t> Shrink(const std::vector<uint8_t>& src, int w, int h, pixel_format_t format, int dw, int dh)
{
    std::vector<uint32_t> dst(size_t(dw) * dh, 0xDEADBEEF);
    EXPECT_EQ(ShrinkPicture(src.data(), w, h, w * PixelTraits(format).bytes, format, dst.data(), dw, dh), 1);
    return dst;
}

TEST(ShrinkPicture, AreasKeepTheirColourInEveryFormat)
{
    struct row_t {
        pixel_format_t format;
        uint32_t colour, expect;  // expect: the colour as the format keeps it
    };
    const row_t rows[] = {
        {X8888, 0x00336699, 0x00336699}, {R565, 0x00FFFFFF, 0x00FFFFFF},
        {R565, 0x00336699, 0x0031659C},  // 5-6-5 keeps the top bits, widened again
        {R555, 0x00336699, 0x0031639C},  {R555, 0x00FFFFFF, 0x00FFFFFF},
    };
    for (const row_t& r : rows)
        for (const auto& [dw, dh] : {std::pair{320, 240}, std::pair{213, 160}, std::pair{7, 5}}) {
            const auto dst =
                Shrink(Picture(640, 480, r.format, [&](int, int) { return r.colour; }), 640, 480, r.format, dw, dh);
            for (uint32_t p : dst) ASSERT_EQ(p, r.expect) << PixelFormatName(r.format) << " to " << dw << " x " << dh;
        }
}

// A format it cannot read is refused, not read as another one.
TEST(ShrinkPicture, RefusesFormatsItCannotRead)
{
    const std::vector<uint8_t> src(8 * 4 * 4, 0xFF);
    for (pixel_format_t f : {pixel_format_t::Unknown, pixel_format_t::Rgb888}) {
        std::vector<uint32_t> dst(4 * 2, 0xDEADBEEF);
        EXPECT_EQ(ShrinkPicture(src.data(), 8, 4, 8 * 4, f, dst.data(), 4, 2), 0) << PixelFormatName(f);
        EXPECT_EQ(dst, std::vector<uint32_t>(4 * 2, 0xDEADBEEF)) << PixelFormatName(f);
    }
}

TEST(ShrinkPicture, OnePixelLinesSurviveEveryReduction)
{
    // One white column and one white row on black: at any reduction each
    // still shows in its destination row and column, with the light it had
    // (a sampler that picks one source pixel of several loses them).
    for (int dw : {320, 213, 160, 120, 64}) {
        const int dh = dw * 3 / 4;
        for (int line : {0, 101, 102, 103, 479}) {
            const auto src =
                Picture(640, 480, X8888, [&](int x, int y) { return (x == line || y == line) ? 0x00FFFFFFu : 0u; });
            const auto dst = Shrink(src, 640, 480, X8888, dw, dh);
            // In a destination row far from the white row, the column's light
            // is spread over one or two pixels and adds up to 255 * dw / 640.
            const int y = line < 240 ? dh - 1 : 0;
            int sum = 0, lit = 0;
            for (int x = 0; x < dw; ++x) {
                const int g = int((dst[size_t(y) * dw + x] >> 8) & 255);
                sum += g;
                lit += g > 0;
            }
            EXPECT_GE(lit, 1) << dw << " column " << line;
            EXPECT_LE(lit, 2) << dw << " column " << line;
            EXPECT_NEAR(sum, 255.0 * dw / 640, 1.0) << dw << " column " << line;
            // And the row shows across the whole width.
            const int row = line * dh / 480;
            for (int x = 0; x < dw; ++x) ASSERT_GT(dst[size_t(row) * dw + x] & 255, 0u) << dw << " row " << line;
        }
    }
}

TEST(ShrinkPicture, AFineCheckerBecomesItsAverage)
{
    const auto src = Picture(640, 480, X8888, [](int x, int y) { return ((x + y) & 1) ? 0x00FFFFFFu : 0u; });
    for (uint32_t p : Shrink(src, 640, 480, X8888, 320, 240)) ASSERT_EQ(p, 0x00808080u);  // 127.5 rounds up
}

TEST(ShrinkPicture, AnAxisThatDoesNotShrinkTakesTheNearestPixel)
{
    // 8 x 4 to 8 x 2: columns are copied, rows averaged in pairs.
    const auto src = Picture(8, 4, X8888, [](int x, int y) { return uint32_t(x * 16 + y * 2); });
    const auto dst = Shrink(src, 8, 4, X8888, 8, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(dst[size_t(y) * 8 + x], uint32_t(x * 16 + y * 4 + 1)) << x << "," << y;
}

}  // namespace
