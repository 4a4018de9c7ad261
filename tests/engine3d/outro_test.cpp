// The outro's standard texture, made from the last magazine screen.
#include <gtest/gtest.h>

#include <vector>

#include "data/stackheap.h"
#include "engine3d/outro.h"
#include "engine3d/textures.h"
#include "fixtures.h"

using namespace fx;

namespace {

using OutroTest = EngineTest;

TEST_F(OutroTest, StandardTextureFromTheLastScreen)
{
    std::vector<uint32_t> screen(640 * 480);
    // Each pixel holds its own index, so a texel's value tells which screen pixel it was taken
    // from.
    for (int i = 0; i < 640 * 480; i++) screen[i] = static_cast<uint32_t>(i);
    // The table takes ownership of the stack-heap buffer.
    auto* buf = static_cast<uint32_t*>(StackheapAlloc(512 * 256 * 4));
    ScreenToStandard(buf, screen.data());
    const texture_t& s = textures[TEX_STANDARD];
    EXPECT_EQ(s.pixels, buf);
    EXPECT_EQ(s.width, 512);
    EXPECT_EQ(s.height, 256);
    EXPECT_EQ(s.refs, REGISTERED_REFS);
    struct row_t {
        int r, c;
    } rows[] = {{0, 0}, {1, 1}, {3, 5}, {255, 511}, {128, 256}};
    // The 640 x 480 screen shrinks by 480 / 256 = 1.875 in rows and 640 / 512 = 1.25 in columns,
    // truncated without blending. Texel (3, 5) comes from row 5, column 6, which holds 5 * 640 + 6
    // = 3206.
    for (const row_t& r : rows) {
        int y = static_cast<int>(r.r * 1.875), x = static_cast<int>(r.c * 1.25);
        EXPECT_EQ(buf[r.r * 512 + r.c], static_cast<uint32_t>(y * 640 + x)) << r.r << "," << r.c;
    }
}

}  // namespace
