// The screen formats' traits: every format's masks must describe it, since
// the conversion and the reduction take their shifts from them.
#include <gtest/gtest.h>

#include <bit>

#include "platform/pixel_format.h"

namespace {

// Checks each listed format's masks against its own depth and byte count; a new format is covered
// only once added to the list.
TEST(PixelFormat, MasksFitTheDepthAndTheBytes)
{
    for (pixel_format_t f :
         {pixel_format_t::Rgb555, pixel_format_t::Rgb565, pixel_format_t::Rgb888, pixel_format_t::Xrgb8888}) {
        const pixel_traits_t t = PixelTraits(f);
        SCOPED_TRACE(PixelFormatName(f));
        EXPECT_EQ(t.red_mask & t.green_mask, 0u);
        EXPECT_EQ((t.red_mask | t.green_mask) & t.blue_mask, 0u);
        EXPECT_GT(t.red_mask, t.green_mask);
        EXPECT_GT(t.green_mask, t.blue_mask);
        const uint32_t all = t.red_mask | t.green_mask | t.blue_mask;
        // At depth 32 only 24 bits carry colour; otherwise the depth is the number of colour bits,
        // 15 for Rgb555.
        EXPECT_EQ(std::popcount(all), t.depth == 32 ? 24 : t.depth);
        EXPECT_LE(std::bit_width(all), t.bytes * 8);
        // Depth leads back to the same format, so no two listed formats may share one.
        EXPECT_EQ(PixelFormatOfDepth(t.depth), f);
    }
}

TEST(PixelFormat, OtherDepthsHaveNoFormat)
{
    // -16 is here because a lookup that dropped the sign would find Rgb565.
    for (int depth : {0, 1, 8, 12, 17, 30, 64, -16}) {
        EXPECT_EQ(PixelFormatOfDepth(depth), pixel_format_t::Unknown) << depth;
    }
    const pixel_traits_t t = PixelTraits(pixel_format_t::Unknown);
    EXPECT_EQ(t.bytes, 0);
    EXPECT_EQ(t.red_mask | t.green_mask | t.blue_mask, 0u);
    EXPECT_STREQ(PixelFormatName(pixel_format_t::Unknown), "unknown");
}

}  // namespace
