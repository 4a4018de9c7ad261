/*
 * Checks the pixel routines by running them on small buffers and comparing the result with
 * hand-worked values, with a slow per-pixel reference, or with the other code path. The path is
 * shared state set through SetPackedPixels, so the fixture selects it before a test body runs and
 * puts the plain one back afterwards. The clipped operations are judged by Reference, which is
 * given a combining function and uses no clipping arithmetic of its own. The closing test works
 * without the fixture and switches paths itself, replaying the same random arguments on both.
 * Random data comes from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "gfx/pixel.h"
#include "gfx/pixel_simd.h"
#include "gfx/xfade.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Red sits in bits 16 to 23 and the top byte is 0. Nothing is masked, so arguments must stay
// within 0 to 255 or they spill into the neighbouring channel.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Fills all 32 bits, the top byte included, so operations that keep, clear or add that byte are
// told apart. The same seed gives the same pixels again.
Pixels Random(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Pixels p(n);
    for (auto& v : p) v = rng();
    return p;
}

// Runs every test on both paths where the processor has the packed one.
class PixelPaths : public testing::TestWithParam<int> {
protected:
    // The skip returns from here, so neither the switch nor the test body runs without packed
    // support. The final assertion proves that the switch took effect; otherwise the "packed" run
    // could pass while testing the plain path twice.
    void SetUp() override
    {
        if (GetParam() && !pixel_simd::Available()) GTEST_SKIP() << "no packed path on this processor";
        SetPackedPixels(GetParam());
        ASSERT_EQ(PackedPixels(), GetParam());
    }
    void TearDown() override { SetPackedPixels(0); }
};

INSTANTIATE_TEST_SUITE_P(Path, PixelPaths, testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "packed" : "plain"; });

TEST_P(PixelPaths, MixAreaAveragesWithTheColourAndClearsTheTopByte)
{
    // Row: white with a top byte, black, and a pixel outside the rectangle.
    Pixels frame = {0xFFFFFFFF, 0xAA000000, 0x12345678, 0xFFFFFFFF, 0, 0, 0, 0, 0};
    MixArea(frame.data(), 9, 1, 0, 0, 2, 1, 20, 40, 60);
    // White averaged with 20, 40, 60 rounds down: (255 + 20) / 2 = 137, (255 + 40) / 2 = 147, (255
    // + 60) / 2 = 157. The right edge 2 is exclusive, so frame[2] keeps even its top byte.
    EXPECT_EQ(frame[0], Rgb(137, 147, 157));
    EXPECT_EQ(frame[1], Rgb(10, 20, 30));
    EXPECT_EQ(frame[2], 0x12345678u);
    // Wide enough for the packed kernel: the result may not depend on where it runs.
    Pixels wide(9, 0xFFFFFFFF);
    MixArea(wide.data(), 9, 1, 0, 0, 9, 1, 20, 40, 60);
    for (uint32_t p : wide) EXPECT_EQ(p, Rgb(137, 147, 157));
}

TEST_P(PixelPaths, BrightAndDarkAreaSaturateInsideTheRectangleOnly)
{
    const int W = 7, H = 3;
    Pixels frame(W * H, Rgb(250, 100, 5));
    // The two rectangles touch different rows, so neither call sees the other's output. Row 1 goes
    // 250 + 10 to 255, 100 + 10 to 110 and 5 + 10 to 15; row 0 goes to 240, 0 and 0. Columns 0 and
    // 6 and the whole of row 2 must stay as they were.
    BrightArea(frame.data(), W, H, 1, 1, 6, 2, 10, 10, 10);
    DarkArea(frame.data(), W, H, 1, 0, 6, 1, 10, 200, 10);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t want = Rgb(250, 100, 5);
            if (x >= 1 && x < 6 && y == 1) want = Rgb(255, 110, 15);
            if (x >= 1 && x < 6 && y == 0) want = Rgb(240, 0, 0);
            EXPECT_EQ(frame[y * W + x], want) << x << "," << y;
        }
}

TEST_P(PixelPaths, RectanglesOutsideTheBufferAreCutToIt)
{
    // A guard row either side: nothing outside the 5 x 2 buffer may change.
    Pixels store(5 * 4, 0x01010101);
    // The buffer starts at the second of four rows, so indices 5 to 14 belong to it and the rest
    // are guards. A changed pixel goes from 0x01010101 to 0x00020202: one added to each colour,
    // and the top byte cleared.
    uint32_t* frame = store.data() + 5;
    BrightArea(frame, 5, 2, -3, -3, 9, 9, 1, 1, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(store[i], (i >= 5 && i < 15) ? Rgb(2, 2, 2) : 0x01010101u) << i;
}

TEST_P(PixelPaths, CrossFadeEndsAndMiddle)
{
    // The expected values fit a fade by subtraction: the old channel loses the level, the new one
    // loses 255 - level, each stops at 0, and the two are added. At level 128 a new value of 90
    // gives 90 - 127, hence 0, and an old 10 also gives 0, which is why the first pixel turns
    // black.
    const Pixels old_frame = {Rgb(10, 20, 30), Rgb(128, 255, 0), 0xFF808080, Rgb(1, 2, 3), 0, 7};
    const Pixels new_frame = {Rgb(90, 80, 70), Rgb(128, 255, 9), 0xFF808080, Rgb(3, 2, 1), 5, 0};
    struct row_t {
        int level;
        Pixels want;
    };
    const row_t rows[] = {
        {0, old_frame},
        {-5, old_frame},  // below 0 counts as 0
        {255, new_frame},
        {999, new_frame},  // above 255 counts as 255
        // 128 in both pictures gives 0 + 1, 255 gives 127 + 128 (top byte included).
        {128, {0, Rgb(1, 255, 0), 0xFF010101, 0, 0, 0}},
    };
    for (const row_t& row : rows) {
        // CrossFade blends into the buffer that holds the new picture, so each row needs a fresh
        // copy. At level 0 the new picture must be replaced completely by the old one.
        Pixels out = new_frame;
        CrossFade(out.data(), old_frame.data(), row.level, int(out.size()));
        EXPECT_EQ(out, row.want) << "level " << row.level;
    }
}

TEST_P(PixelPaths, BrightBufferClampsTheAmountAndKeepsTheTopByte)
{
    Pixels frame = {0, Rgb(1, 2, 3), 0xAB000000, Rgb(255, 255, 255), 0, 0, 0};
    // 300 has to count as 255. Cut to a byte it would become 44, and the black pixels would not
    // reach white.
    BrightBuffer(frame.data(), int(frame.size()), 300);
    for (uint32_t p : frame) EXPECT_EQ(p & 0x00FFFFFF, 0x00FFFFFFu);
    EXPECT_EQ(frame[2], 0xABFFFFFFu);

    Pixels same = {Rgb(1, 2, 3), Rgb(4, 5, 6)};
    BrightBuffer(same.data(), 2, 0);
    // A negative amount counts as 0; taken literally, subtracting -4 would brighten the pixels.
    DarkBuffer(same.data(), 2, -4);
    EXPECT_EQ(same, (Pixels{Rgb(1, 2, 3), Rgb(4, 5, 6)}));
}

TEST_P(PixelPaths, DarkBufferSubtractsAndStopsAtBlack)
{
    Pixels frame = {Rgb(100, 20, 50), 0xFF0A0A0A, Rgb(255, 255, 255), 0, Rgb(30, 31, 29)};
    // The first pixel gives 100 - 30 = 70, 20 - 30 stopped at 0, and 50 - 30 = 20. The last one
    // straddles the limit with 30, 31 and 29, which give 0, 1 and 0.
    DarkBuffer(frame.data(), int(frame.size()), 30);
    EXPECT_EQ(frame, (Pixels{Rgb(70, 0, 20), 0xFF000000, Rgb(225, 225, 225), 0, Rgb(0, 1, 0)}));
}

// ---- clipped image operations ----------------------------------------------------

// The naive oracle: every source pixel that lands inside the destination.
template <typename Src, typename Combine>
Pixels Reference(Pixels frame, int W, int H, int x, int y, const std::vector<Src>& src, int w, int h, Combine combine)
{
    // The frame is a by-value copy, so the caller's start picture survives for the next
    // comparison. Bounds are tested per pixel, which keeps the reference independent of how the
    // tested code cuts its rectangles.
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            const int dx = x + sx, dy = y + sy;
            if (dx >= 0 && dx < W && dy >= 0 && dy < H)
                frame[dy * W + dx] = combine(frame[dy * W + dx], src[sy * w + sx]);
        }
    return frame;
}

// Adds all four bytes separately, the top one too, and stops each at 255: 0xF0 + 0x20 gives 0xFF
// with no carry into the next byte.
uint32_t AddRef(uint32_t d, uint32_t s)
{
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= std::min(((d >> sh) & 0xFF) + ((s >> sh) & 0xFF), 255u) << sh;
    return out;
}

// One mask byte is subtracted from all three colours while the top byte is kept. The subtraction
// is done in int so that 10 - 30 is -20 and stops at 0 instead of wrapping.
uint32_t SubMaskRef(uint32_t d, uint8_t m)
{
    if (!m) return d;
    uint32_t out = d & 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) out |= uint32_t(std::max(int((d >> sh) & 0xFF) - int(m), 0)) << sh;
    return out;
}

struct place_t {
    const char* what;
    int x, y;
};

// Destination 9 x 6, source 5 x 4 (and 13 x 4 for the wide one).
constexpr place_t kPlaces[] = {
    {"inside", 2, 1},     {"left of", -5, 1},  {"above", 2, -4},     {"right of", 9, 1},
    {"below", 2, 6},      {"cut left", -3, 1}, {"cut top", 2, -2},   {"cut right", 7, 1},
    {"cut bottom", 2, 4}, {"corner", -4, -3},  {"far corner", 8, 5}, {"far away", -1 << 30, 1 << 30},
};

TEST_P(PixelPaths, ClippedImageOperationsMatchThePerPixelOracle)
{
    const int W = 9, H = 6;
    const Pixels frame = Random(W * H, 1);
    // The width of 13 exceeds the destination's 9, so a single placement can be cut on both sides:
    // at x = -3 it covers columns -3 to 9.
    for (int w : {5, 13}) {
        const int h = 4;
        const Pixels src = Random(size_t(w) * h, 2);
        std::vector<uint8_t> mask(size_t(w) * h);
        // A random byte is 0 only about once in 256, so zeros are forced wherever the source pixel
        // divides by 3. That exercises the branch of SubMaskRef that returns the pixel unchanged.
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = uint8_t(src[i] % 3 ? src[i] >> 8 : 0);  // a third of the bytes 0
        for (const place_t& at : kPlaces) {
            SCOPED_TRACE(testing::Message() << at.what << " w=" << w);
            // The operations write in place, so out is reset from frame before each one; otherwise
            // their effects would pile up.
            Pixels out = frame;
            DrawBMPClipped(out.data(), W, H, at.x, at.y, src.data(), w, h);
            EXPECT_EQ(out, Reference(frame, W, H, at.x, at.y, src, w, h, [](uint32_t, uint32_t s) { return s; }));
            out = frame;
            AddBMPClipped(out.data(), W, H, at.x, at.y, src.data(), w, h);
            EXPECT_EQ(out, Reference(frame, W, H, at.x, at.y, src, w, h, AddRef));
            out = frame;
            SubMaskClipped(out.data(), W, H, at.x, at.y, mask.data(), w, h);
            EXPECT_EQ(out, Reference(frame, W, H, at.x, at.y, mask, w, h, SubMaskRef));
        }
    }
}

TEST_P(PixelPaths, WideImageAtNegativeXFillsTheWidthFromTheRightSourceRows)
{
    const int W = 4, H = 3, w = 10, h = 5;
    Pixels src(w * h);
    for (int i = 0; i < w * h; ++i) src[i] = uint32_t(i);  // pixel value = its source index
    Pixels out(W * H, 0xDEADBEEF);
    DrawBMPClipped(out.data(), W, H, -3, -1, src.data(), w, h);
    // Destination (0, 0) shows source column 3 of row 1, value 13, and (3, 2) shows 36. A wrong
    // row step or starting column therefore appears directly in the value. The image covers the
    // whole buffer, so no filler may remain.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(out[y * W + x], uint32_t((y + 1) * w + x + 3)) << x << "," << y;
}

TEST_P(PixelPaths, DrawBMPCopiesAndCutsAnOversizedBitmap)
{
    const int W = 3, H = 2;
    Pixels src = Random(4 * 3, 3);
    Pixels out(W * H, 0);
    DrawBMP(out.data(), W, H, 0, 0, bitmap_t{src.data(), 4, 3});
    // The source row is 4 wide and the destination 3, so src[3] is skipped and the third source
    // row is dropped.
    EXPECT_EQ(out, (Pixels{src[0], src[1], src[2], src[4], src[5], src[6]}));
    DrawBMP(out.data(), W, H, 0, 0, bitmap_t{});  // not loaded: nothing
}

TEST_P(PixelPaths, CopyAreaCopiesTheRectangleOnly)
{
    const int P = 5;
    const Pixels src = Random(P * 4, 4);
    Pixels dst(P * 4, 0);
    // Right and bottom are exclusive: columns 1 to 3 of rows 1 and 2 are copied. Both buffers
    // share the row length P.
    CopyArea(dst.data(), src.data(), P, 1, 1, 4, 3);
    for (int i = 0; i < P * 4; ++i) {
        const int x = i % P, y = i / P;
        EXPECT_EQ(dst[i], (x >= 1 && x < 4 && y >= 1 && y < 3) ? src[i] : 0u) << i;
    }
    CopyArea(dst.data(), src.data(), P, 3, 0, 3, 4);  // empty
    CopyArea(dst.data(), src.data(), P, 0, 3, 5, 1);  // empty
}

// ---- scaled add -----------------------------------------------------------------

TEST_P(PixelPaths, AddBMPScaledAtScaleOneAddsAllButTheLastRow)
{
    const int W = 8, H = 8, w = 5, h = 4;
    const Pixels frame = Random(W * H, 5);
    Pixels src = Random(w * h, 6);
    for (auto& p : src) p &= 0x00FFFFFF;  // loaded images have a zero top byte
    Pixels out = frame;
    AddBMPScaled(out.data(), W, H, 2.0f, 3.0f, src.data(), w, h, 1.0f, 1.0f);
    // The oracle gets the image without its last w pixels and a height of h - 1, so destination
    // row 6, where the fourth source row would land, must stay unchanged.
    const Pixels no_last_row(src.begin(), src.end() - w);
    EXPECT_EQ(out, Reference(frame, W, H, 2, 3, no_last_row, w, h - 1, AddRef));
}

TEST_P(PixelPaths, AddBMPScaledDoublesAndHalves)
{
    const int w = 4, h = 4;
    Pixels src(w * h);
    // Values start at 1, so a 0 in the result means that nothing was drawn there. The destinations
    // begin at 0, which makes adding the same as copying.
    for (int i = 0; i < w * h; ++i) src[i] = uint32_t(i + 1);
    // Scale 2: every source pixel becomes a 2 x 2 block; 7 of the 8 rows drawn.
    Pixels big(8 * 8, 0);
    AddBMPScaled(big.data(), 8, 8, 0.0f, 0.0f, src.data(), w, h, 2.0f, 2.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(big[y * 8 + x], y < 7 ? src[(y / 2) * w + x / 2] : 0u) << x << "," << y;
    // Scale 0.5: every second pixel of every second row; 1 of the 2 rows drawn.
    Pixels small(2 * 2, 0);
    AddBMPScaled(small.data(), 2, 2, 0.0f, 0.0f, src.data(), w, h, 0.5f, 0.5f);
    EXPECT_EQ(small, (Pixels{src[0], src[2], 0, 0}));
}

TEST_P(PixelPaths, AddBMPScaledStaysInsideSourceAndDestination)
{
    // Guard pixels around both buffers catch any stray read result or write.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), scale(0.05f, 9.0f);
    const int W = 23, H = 17;
    for (int round = 0; round < 2000; ++round) {
        const int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9);
        Pixels src(size_t(w) * h + 2, 0);  // guards: huge values would saturate
        src.front() = src.back() = 0x00FFFFFF;
        // Real pixels are 1 per channel and the destination starts at 0, so a correct result is 0
        // or 1. Reading a guard would add 255. Index 0 and the last index are the guards, hence
        // the range 1 to w * h.
        for (int i = 1; i <= w * h; ++i) src[i] = 0x00010101;
        Pixels dst(size_t(W) * H + 2, 0);
        AddBMPScaled(dst.data() + 1, W, H, pos(rng), pos(rng), src.data() + 1, w, h, scale(rng), scale(rng));
        ASSERT_EQ(dst.front(), 0u);
        ASSERT_EQ(dst.back(), 0u);
        for (uint32_t p : dst) ASSERT_LE(p & 0xFF, 0x01u) << "a guard pixel was read, round " << round;
    }
    Pixels dst(4, 0), src(4, 1);
    AddBMPScaled(dst.data(), 2, 2, 0, 0, src.data(), 2, 2, 0.0f, 1.0f);      // no scale
    AddBMPScaled(dst.data(), 2, 2, 0, 0, src.data(), 2, 2, -1.0f, 1.0f);     // negative
    AddBMPScaled(dst.data(), 2, 2, 1e30f, 0, src.data(), 2, 2, 1.0f, 1.0f);  // far off
    AddBMPScaled(dst.data(), 2, 2, 0, 0, src.data(), 2, 2, 1e-30f, 1e30f);
    EXPECT_EQ(dst, (Pixels(4, 0)));
}

// ---- packed and plain give identical bytes --------------------------------------------

TEST(PixelPacked, PackedAndPlainPathsGiveIdenticalBytes)
{
    if (!pixel_simd::Available()) GTEST_SKIP() << "no packed path on this processor";
    std::mt19937 rng(11);
    using op_t = std::function<void(Pixels&, const Pixels&, int W, int H)>;
    struct case_t {
        const char* name;
        op_t run;
    };
    // Both ends are included, so rnd(0, 255) can return 255. lo must not exceed hi, since a span
    // of 0 would be a division by zero.
    auto rnd = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const case_t cases[] = {
        {"CrossFade",
         [&](Pixels& d, const Pixels& s, int, int) { CrossFade(d.data(), s.data(), rnd(-10, 265), int(d.size())); }},
        {"BrightBuffer",
         [&](Pixels& d, const Pixels&, int, int) { BrightBuffer(d.data(), int(d.size()), rnd(-5, 300)); }},
        {"DarkBuffer", [&](Pixels& d, const Pixels&, int, int) { DarkBuffer(d.data(), int(d.size()), rnd(-5, 300)); }},
        {"AddBMPClipped", [&](Pixels& d, const Pixels& s, int W,
                              int H) { AddBMPClipped(d.data(), W, H, rnd(-W, W), rnd(-H, H), s.data(), W, H); }},
        {"AddBMPClipped, a smaller image (a glyph)",
         [&](Pixels& d, const Pixels& s, int W, int H) {
             // The smaller image reuses the start of the W x H source buffer. Its size is capped
             // at W and H, so it cannot read past the end.
             AddBMPClipped(d.data(), W, H, rnd(-W, W), rnd(-H, H), s.data(), rnd(1, std::min(W, 13)), rnd(1, H));
         }},
        {"MixArea",
         [&](Pixels& d, const Pixels&, int W, int H) {
             // Left and right are drawn independently, as are top and bottom, so empty and
             // reversed rectangles occur besides those that stick out.
             MixArea(d.data(), W, H, rnd(-2, W), rnd(-2, H), rnd(0, W + 2), rnd(0, H + 2), rnd(0, 255), rnd(0, 255),
                     rnd(0, 255));
         }},
        {"BrightArea",
         [&](Pixels& d, const Pixels&, int W, int H) {
             BrightArea(d.data(), W, H, rnd(-2, W), rnd(-2, H), rnd(0, W + 2), rnd(0, H + 2), rnd(-300, 300),
                        rnd(0, 255), rnd(0, 255));
         }},
        {"DarkArea",
         [&](Pixels& d, const Pixels&, int W, int H) {
             DarkArea(d.data(), W, H, rnd(-2, W), rnd(-2, H), rnd(0, W + 2), rnd(0, H + 2), rnd(0, 255), rnd(0, 255),
                      rnd(-300, 300));
         }},
    };
    for (const case_t& c : cases) {
        for (int round = 0; round < 200; ++round) {
            const int W = rnd(1, 41), H = rnd(1, 7);  // odd sizes and tails of every length
            const Pixels src = Random(size_t(W) * H, rng());
            const Pixels start = Random(size_t(W) * H, rng());
            // Saved after the size and pictures are drawn, so rewinding replays just the arguments
            // the case draws for itself.
            const auto state = rng;
            Pixels plain = start, packed = start;
            SetPackedPixels(0);
            c.run(plain, src, W, H);
            rng = state;  // the same random arguments for both paths
            SetPackedPixels(1);
            c.run(packed, src, W, H);
            // Reset before the comparison, because a failing ASSERT_EQ leaves the test at once and
            // the packed path would stay on for later tests.
            SetPackedPixels(0);
            ASSERT_EQ(plain, packed) << c.name << " " << W << "x" << H << " round " << round;
        }
    }
}

}  // namespace
