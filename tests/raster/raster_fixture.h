// Shared set-up of the rasteriser tests: the rendering thread's rounding
// mode, a 320 x 240 viewport, a frame and a z-buffer.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include "raster/raster.h"

inline constexpr int32_t TEST_W = 320;
inline constexpr int32_t TEST_H = 240;

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_round_ = std::fegetround();
        std::fesetround(FE_DOWNWARD);
        SetViewport(TEST_W, TEST_H);
        frame.assign(TEST_W * TEST_H, 0);
        zbuf.assign(TEST_W * TEST_H, 0);
        raster_zbuffer = zbuf.data();
    }
    void TearDown() override
    {
        raster_zbuffer = nullptr;
        std::fesetround(saved_round_);
    }

    // Pixel at integer screen position (x, y) of the current viewport.
    uint32_t& At(int32_t x, int32_t y)
    {
        return frame[static_cast<size_t>(y * raster_viewport.width + x + raster_viewport.centre)];
    }
    uint16_t& ZAt(int32_t x, int32_t y)
    {
        return zbuf[static_cast<size_t>(y * raster_viewport.width + x + raster_viewport.centre)];
    }
    int CountNonZero() const
    {
        int c = 0;
        for (uint32_t p : frame) {
            c += p != 0 ? 1 : 0;
        }
        return c;
    }

    std::vector<uint32_t> frame;
    std::vector<uint16_t> zbuf;

private:
    int saved_round_ = FE_TONEAREST;
};

// Columns [first, last] a scanline covers, first > last when none.
struct row_span_t {
    int32_t first, last;
};
