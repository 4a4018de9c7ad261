// Span fillers: wrap-fraction addressing, the depth test, each pixel
// operation, the perspective filler's 16-pixel blocks and the scanline loop.
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "raster/spans.h"
#include "raster_fixture.h"

namespace {

// Drives the span fillers directly: a test writes the global span_state by hand, calls one filler
// and compares pixels and z entries, with no triangle set-up in between. OneLine goes first
// because it resets the whole state; Texture, Map and single fields then supply what the filler
// reads. A filler moves the edges, y and lines on as it runs, so the tables of cases set the state
// up again for each case. Texture coordinates and depths carry their whole units above the low 16
// bits. PerspTest adds a line whose 1/z varies, for the perspective filler.
class SpanTest : public RasterTest {
protected:
    // One scanline y from column `first` to `last` (screen coordinates), with
    // every slope and step zero and the left edge exactly one unit left of first.
    void OneLine(int32_t y, int32_t first, int32_t last)
    {
        // Drops the texture, map, steps and depths of a previous case, so Texture and Map must be
        // called after this.
        span_state = span_state_t{};
        // Both ends are inclusive: first 0 and last 9 give ten pixels. As the true edge lies one
        // unit further left, the first pixel already carries one full x step of the interpolated
        // values.
        span_state.left_x = static_cast<float>(first);  // includes the + 1
        span_state.right_x = static_cast<float>(last);
        span_state.y = y;
        span_state.lines = 1;
        raster_frame = frame.data();
    }
    void Texture(const uint32_t* texels, int32_t width, int32_t height)
    {
        span_state.texture = texels;
        // Rows and columns get separate shifts, so a texture need not be square. A zero width
        // makes both shifts come from 0, whatever the height.
        span_state.tex_row_shift = TexShift(static_cast<uint32_t>(width == 0 ? 0 : height));
        span_state.tex_col_shift = TexShift(static_cast<uint32_t>(width));
    }
    void Map(const void* map, int32_t width, int32_t height)
    {
        span_state.map = map;
        span_state.map_row_shift = TexShift(static_cast<uint32_t>(height));
        span_state.map_col_shift = TexShift(static_cast<uint32_t>(width));
    }
};

TEST_F(SpanTest, WrapAddressingOfA256RowTexture)
{
    std::vector<uint32_t> rows(256 * 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint32_t>(i / 4);  // texel = its row
    }
    // u picks the row, 65536 per row, rounded down and then wrapped at 256. So -32768 is row -0.5,
    // which floors to -1 and wraps to 255; -65537 floors to -2 and gives 254; row 300 gives 300 -
    // 256 = 44.
    const struct {
        float u;
        uint32_t row;
    } cases[] = {{-32768.0f, 255}, {256.0f * 65536.0f, 0}, {0.0f, 0}, {65535.0f, 0}, {65536.0f, 1},
                 {-65537.0f, 254}, {300.0f * 65536.0f, 44}};
    for (const auto& c : cases) {
        OneLine(0, 0, 0);
        Texture(rows.data(), 4, 256);
        span_state.u = c.u;
        SpanTexNoZ();
        EXPECT_EQ(At(0, 0), c.row) << c.u;
    }
}

TEST_F(SpanTest, StepsWrapAcrossTheTexture)
{
    std::vector<uint32_t> cols(4 * 8);
    for (size_t i = 0; i < cols.size(); ++i) {
        cols[i] = static_cast<uint32_t>(i % 8) + 1;  // texel = its column + 1
    }
    OneLine(0, 0, 9);
    Texture(cols.data(), 8, 4);
    // The first pixel reads column 6 + 1 = 7, texel 8; the next step reaches column 8, which wraps
    // to column 0, texel 1.
    span_state.v = 6.0f * 65536.0f;
    span_state.dv_dx = 65536.0f;
    // The same one-column step as a fraction of the texture width, where 2^32 is the full width:
    // 65536 << 13 is 2^29, one eighth of it. Eight steps overflow back to the start, which does
    // the wrapping.
    span_state.dv_step = 65536 << (16 - 3);
    SpanTexNoZ();
    const uint32_t expected[10] = {8, 1, 2, 3, 4, 5, 6, 7, 8, 1};  // pre = 1 adds one column
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(At(x, 0), expected[x]) << x;
    }
}

// Each colour filler over one pixel: frame before, texel, second map, result.
TEST_F(SpanTest, PixelOperations)
{
    // Blend halves both inputs before adding, so white over white is 127 + 127 = 0xFE, not 0xFF.
    // Add and subtract clamp per channel without carrying into the neighbour: 0x80 + 0x90 stops at
    // 0xFF. An 8-bit map applies its one byte to red, green and blue alike.
    const struct {
        const char* name;
        void (*filler)();
        uint32_t frame, texel, map32;
        uint8_t map8;
        uint32_t result;
    } cases[] = {
        {"tex keeps all 32 bits", SpanTex, 0x00123456, 0xAB010203, 0, 0, 0xAB010203},
        {"blend white over white", SpanBlend, 0x00FFFFFF, 0x00FFFFFF, 0, 0, 0x00FEFEFE},
        {"blend clears the top byte", SpanBlend, 0xFF000000, 0xFF020406, 0, 0, 0x00010203},
        {"add saturates 0x80 + 0x90", SpanAdd, 0x00808080, 0xAB909090, 0, 0, 0xABFFFFFF},
        {"add per channel", SpanAdd, 0x00010203, 0x00102030, 0, 0, 0x00112233},
        {"map add 8", SpanMapAdd8, 0, 0x00F01010, 0, 0x20, 0x00FF3030},
        {"map sub 8 floors 0x10 - 0x20", SpanMapSub8, 0, 0xCD101010, 0, 0x20, 0xCD000000},
        {"map sub 8 per channel", SpanMapSub8, 0, 0x00305070, 0, 0x20, 0x00103050},
        {"map add 32", SpanMapAdd32, 0, 0x0180F010, 0x00902001, 0, 0x01FFFF11},
        {"map sub 32", SpanMapSub32, 0, 0x0180F010, 0x00902001, 0, 0x0100D00F},
        {"tex without z", SpanTexNoZ, 0x00123456, 0x00654321, 0, 0, 0x00654321},
    };
    for (const auto& c : cases) {
        // Identical texels make the result depend on the pixel operation and not on which texel is
        // addressed.
        const uint32_t texels[4] = {c.texel, c.texel, c.texel, c.texel};
        const uint32_t map32[4] = {c.map32, c.map32, c.map32, c.map32};
        std::vector<uint8_t> map8(128 * 128, c.map8);
        // The map pointer is untyped, so the array handed over must have the element size that
        // this filler reads.
        const bool eight = c.filler == SpanMapAdd8 || c.filler == SpanMapSub8;
        OneLine(0, 0, 0);
        Texture(texels, 2, 2);
        if (eight) {
            Map(map8.data(), 128, 128);
        } else {
            Map(map32, 2, 2);
        }
        // Depth 1 against a stored 0 passes the depth test, so a wrong colour points to the pixel
        // operation.
        span_state.z = 1 << 16;
        At(0, 0) = c.frame;
        ZAt(0, 0) = 0;
        c.filler();
        EXPECT_EQ(At(0, 0), c.result) << c.name;
    }
}

TEST_F(SpanTest, DepthTest)
{
    const uint32_t texels[4] = {7, 7, 7, 7};
    // The upper 16 bits of z are compared as a signed number with the stored entry, and larger
    // means nearer. The fraction does not count: 99 with 0xFFFF below it is still 99 and fails
    // against 100. Stored 0x8000 is -32768, so 5 passes; stored 0xFFFF is -1, so -5 fails.
    const struct {
        const char* name;
        int32_t z;
        uint16_t stored;
        bool passes;
    } cases[] = {
        {"equal passes", 100 << 16, 100, true},
        {"nearer passes", 101 << 16, 100, true},
        {"farther fails", (99 << 16) | 0xFFFF, 100, false},
        {"any depth passes a cleared entry", 1 << 16, 0, true},
        {"the too-near value never passes a cleared entry", INT32_MIN, 0, false},
        {"signed entries", 5 << 16, 0x8000, true},
        {"signed depths", -(5 << 16), 0xFFFF, false},
    };
    for (const auto& c : cases) {
        OneLine(0, 0, 0);
        Texture(texels, 2, 2);
        span_state.z = c.z;
        // The cases share one pixel, so the colour and depth left by the previous case must be
        // replaced.
        At(0, 0) = 0;
        ZAt(0, 0) = c.stored;
        SpanTex();
        EXPECT_EQ(At(0, 0) == 7, c.passes) << c.name;
        // A pass stores the new depth along with the colour; a failure must leave the old entry as
        // it was.
        EXPECT_EQ(ZAt(0, 0), c.passes ? static_cast<uint16_t>(c.z >> 16) : c.stored) << c.name;
    }
}

TEST_F(SpanTest, TexWithoutZIgnoresTheZBuffer)
{
    const uint32_t texels[4] = {7, 7, 7, 7};
    OneLine(0, 0, 3);
    Texture(texels, 2, 2);
    // The lowest depth against the highest stored entry would fail any depth test, so drawn pixels
    // prove that none is made, and the unchanged 0x7FFF proves that no depth is written.
    span_state.z = INT32_MIN;
    for (int x = 0; x < 4; ++x) {
        ZAt(x, 0) = 0x7FFF;
    }
    SpanTexNoZ();
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(x, 0), 7u);
        EXPECT_EQ(ZAt(x, 0), 0x7FFF);
    }
}

TEST_F(SpanTest, Fog)
{
    // An eighth of the depth gap is taken from red and green, while blue and the top byte stay. A
    // gap of 800 gives 0xFF - 100 = 0x9B; 2040 / 8 = 255 takes both channels to zero.
    const struct {
        const char* name;
        int32_t surface_top;
        uint16_t stored;
        uint32_t result;
    } cases[] = {
        {"equal depths: passes, colour unchanged", 100, 100, 0x12FFFFFF},
        {"gap 800 takes 100 from red and green", 900, 100, 0x129B9BFF},
        {"gap 2040 and more: 255", 2140, 100, 0x120000FF},
        {"behind: fails", 99, 100, 0x12FFFFFF},
    };
    for (const auto& c : cases) {
        OneLine(0, 0, 0);
        span_state.z = c.surface_top << 16;
        At(0, 0) = 0x12FFFFFF;
        ZAt(0, 0) = c.stored;
        SpanFog();
        EXPECT_EQ(At(0, 0), c.result) << c.name;
        const bool passes = c.surface_top >= c.stored;
        EXPECT_EQ(ZAt(0, 0), passes ? c.surface_top : c.stored) << c.name;
    }
}

TEST_F(SpanTest, Shadow)
{
    std::vector<uint8_t> mask(256 * 256, 0);
    std::vector<uint16_t> light_map(256 * 256, 0);
    zs_mask = mask.data();
    const uint32_t texels[4] = {0xAB808080, 0xAB808080, 0xAB808080, 0xAB808080};
    // The map entry is compared with ld, here 50, and must be strictly greater to put the pixel in
    // shadow. Otherwise the mask byte is subtracted from the colour channels: 0x80 - 0x10 = 0x70,
    // and 0x80 - 0x90 stops at 0. The top byte 0xAB survives either way.
    const struct {
        const char* name;
        int16_t map_entry;
        uint8_t mask_byte;
        uint32_t result;
    } cases[] = {
        {"equal depths: not in shadow, mask 0", 50, 0, 0xAB808080},
        {"equal depths: not in shadow, the mask darkens", 50, 0x10, 0xAB707070},
        {"caster nearer: in shadow", 51, 0, 0xAB1A1A1A},
        {"caster farther: the mask decides", 49, 0x90, 0xAB000000},
    };
    for (const auto& c : cases) {
        OneLine(0, 0, 0);
        Texture(texels, 2, 2);
        Map(light_map.data(), 256, 256);
        span_state.s = 3.0f * 65536.0f;  // row 3 of the maps
        span_state.t = 5.0f * 65536.0f;  // column 5
        span_state.z = 1 << 16;
        span_state.ld = 50 << 16;
        // s and t address both maps at the same element, 3 * 256 + 5 = 773. The other elements
        // stay 0, so a misplaced read shows up in the cases with a nearer caster or a non-zero
        // mask.
        light_map[3 * 256 + 5] = static_cast<uint16_t>(c.map_entry);
        mask[3 * 256 + 5] = c.mask_byte;
        ZAt(0, 0) = 0;
        SpanShadowed();
        EXPECT_EQ(At(0, 0), c.result) << c.name;
    }
    // The global points into the local mask vector and must be cleared before that is destroyed.
    zs_mask = nullptr;
}

TEST_F(SpanTest, DepthFillerWritesItsTargetMapOnly)
{
    std::vector<uint16_t> map(TEST_W * TEST_H, 0);
    OneLine(0, 0, 2);
    // For this filler texture is the destination, a 16-bit map laid out like the frame, so centre
    // is the index of screen position (0, 0).
    span_state.texture = map.data();
    span_state.z = 77 << 16;
    SpanDepth();
    const size_t p = static_cast<size_t>(raster_viewport.centre);
    EXPECT_EQ(map[p], 77);
    EXPECT_EQ(map[p + 2], 77);
    EXPECT_EQ(map[p + 3], 0);
    EXPECT_EQ(ZAt(0, 0), 0);
    EXPECT_EQ(CountNonZero(), 0);
}

// Column of a 256-wide texture (texel value = column) that pixel i reads.
class PerspTest : public SpanTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first for the downward rounding, viewport and buffers that the
        // drawing relies on.
        SpanTest::SetUp();
        for (size_t i = 0; i < cols_.size(); ++i) {
            cols_[i] = static_cast<uint32_t>(i % 256);
        }
    }
    // A scanline of `count` pixels from column 0 with 1/z = (1 + 0.05 x) / 100
    // and v/z = 2 x / 100 texels, x measured from the true left edge one unit left.
    void Draw(int32_t count)
    {
        OneLine(0, 0, count - 1);
        Texture(cols_.data(), 256, 4);
        // Value of 1/z at the true left edge; pixel 0 lies one step on, at 0.0105. v stays 0
        // there, so pixel 0 reads 0.02 / 0.0105 = 1.90, column 1.
        span_state.w = 0.01f;
        span_state.dw_dx = 0.0005f;
        span_state.dv_dx = 0.02f * 65536.0f;
        SpanPersp();
    }
    static int32_t Exact(int32_t pixel)
    {
        const double x = pixel + 1;
        return static_cast<int32_t>(std::floor(2.0 * x / (1.0 + 0.05 * x)));
    }
    std::vector<uint32_t> cols_ = std::vector<uint32_t>(256 * 4);
};

TEST_F(PerspTest, SeventeenPixelsAreOneBlockAndOnePixel)
{
    Draw(17);
    EXPECT_EQ(static_cast<int32_t>(At(0, 0)), Exact(0));
    EXPECT_EQ(static_cast<int32_t>(At(16, 0)), Exact(16));  // exact at the block end
    // The true curve bends above the straight line between the block ends. At pixel 14 it gives
    // 17.14, column 17, while interpolating from 1.90 to 18.38 gives about 16.3, column 16.
    EXPECT_LT(static_cast<int32_t>(At(14, 0)), Exact(14));  // linear inside the block
    EXPECT_EQ(At(17, 0), 0u);
}

TEST_F(PerspTest, FifteenPixelsAreARestOverFourteenSteps)
{
    Draw(15);
    EXPECT_EQ(static_cast<int32_t>(At(0, 0)), Exact(0));
    EXPECT_EQ(static_cast<int32_t>(At(14, 0)), Exact(14));  // the rest ends exact
    EXPECT_EQ(At(15, 0), 0u);
}

TEST_F(PerspTest, DepthComesFromOneOverZ)
{
    Draw(1);
    // Draw leaves span_state.z at 0, so the expected entry is worked out from 1/z at pixel 0, one
    // step in from the edge.
    EXPECT_EQ(ZAt(0, 0), static_cast<uint16_t>(FloorInt(DEPTH_SCALE * (0.01f + 0.0005f)) >> 16));
}

// The scanline loop skips an empty line but still advances every edge value.
TEST_F(SpanTest, EmptyScanlineStillAdvances)
{
    std::vector<uint32_t> cols(4 * 256);
    for (size_t i = 0; i < cols.size(); ++i) {
        // Adding one keeps column 0 distinguishable from an undrawn pixel, and makes column 10
        // read as 11.
        cols[i] = static_cast<uint32_t>(i % 256) + 1;
    }
    span_state = span_state_t{};
    raster_frame = frame.data();
    Texture(cols.data(), 256, 4);
    span_state.left_x = 5.0f;
    span_state.right_x = 3.0f;  // right of the left edge only from the next line on
    span_state.left_dx = -1.0f;
    span_state.right_dx = 3.0f;
    span_state.v = 0.0f;
    span_state.dv_dy = 10.0f * 65536.0f;
    span_state.z = 1 << 16;
    span_state.dz_dy = 1 << 16;
    span_state.y = 0;
    span_state.lines = 2;
    SpanTex();
    EXPECT_EQ(CountNonZero(), 3);  // line 1: columns 4..6
    EXPECT_EQ(At(4, 1), 11u);      // v advanced by one line: column 10, plus pre = 1
    EXPECT_EQ(ZAt(4, 1), 2);
    EXPECT_EQ(span_state.y, 2);
    EXPECT_EQ(span_state.lines, 0);
    EXPECT_EQ(span_state.left_x, 3.0f);
    EXPECT_EQ(span_state.right_x, 9.0f);
}

// A run that rounding pushed one column or row beyond the clip rectangle is
// cut there instead of wrapping into the next row or leaving the frame.
TEST_F(SpanTest, RunsStayInsideTheClipRectangle)
{
    const uint32_t texels[4] = {7, 7, 7, 7};
    // The viewport covers columns -160 to 159 and rows -120 to 119, so this run of 401 columns
    // overhangs on both sides and starts one row too high.
    OneLine(-121, -200, 200);
    Texture(texels, 2, 2);
    span_state.lines = 2;
    SpanTexNoZ();
    EXPECT_EQ(CountNonZero(), TEST_W);  // row -121 skipped, row -120 cut to its 320 columns
    EXPECT_EQ(At(-160, -120), 7u);
    EXPECT_EQ(At(159, -120), 7u);
}

}  // namespace

namespace {

// Regression: an infinite right-edge slope left the right end at -inf, and
// the column count wrapped to a huge positive number.
TEST_F(SpanTest, InfiniteRightEdgeDrawsNothing)
{
    const uint32_t texels[4] = {7, 7, 7, 7};
    OneLine(0, 47, 0);
    Texture(texels, 2, 2);
    // Replaces the end set by OneLine. In 32 bits INT32_MIN - 47 wraps to 2147483601, so the
    // empty-line check must not rest on such a difference. Depth 0 passes against the cleared
    // z-buffer and would not hide stray pixels.
    span_state.right_x = -std::numeric_limits<float>::infinity();
    SpanTex();
    EXPECT_EQ(CountNonZero(), 0);
}

}  // namespace

namespace {

TEST(RasterChannels, PackedAndPlainGiveTheSameBytes)
{
#if defined(__SSE2__)
    // The fixed seed repeats the same 200000 pairs on each run, so a mismatch can be reproduced.
    // Both paths must agree bit for bit, or a frame would depend on which one was used.
    std::mt19937 rng(5);
    for (int k = 0; k < 200000; ++k) {
        const uint32_t a = rng(), b = rng();
        ASSERT_EQ(channel::AddSatPacked(a, b), channel::AddSatPlain(a, b)) << a << " " << b;
        ASSERT_EQ(channel::SubSatPacked(a, b), channel::SubSatPlain(a, b)) << a << " " << b;
    }
#else
    GTEST_SKIP() << "no packed path on this target";
#endif
}

}  // namespace
