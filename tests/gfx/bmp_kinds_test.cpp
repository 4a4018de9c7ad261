// Every BMP kind the colour loader reads, written here from a known
// construction, checked against that construction and against ImageMagick's
// own decoding of the same file; the kinds it refuses, with their reasons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "tests/gfx/image_fixture.h"
#include "tests/support/builders.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// One file of a kind: the header fields that make the kind, and what the
// rows hold. `pixel` gives a palette index for 1..8 bits and 0x00RRGGBB
// otherwise; `raw` (16 and 32 bits) turns that colour into the stored value.
struct bmp_kind_t {
    const char* what;
    uint32_t header;  // 12 CORE, 40 INFO, 52/56 INFO with masks, 108 V4, 124 V5
    int bits;
    uint32_t compression;   // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
    int32_t width, height;  // negative height: rows top-down
    int palette = 0;        // entries written
    uint32_t masks[4] = {};
    int gap = 0;  // bytes between the palette or masks and the rows
    std::function<uint32_t(int x, int y)> pixel = nullptr;
    std::function<uint32_t(uint32_t colour)> raw = nullptr;
    Bytes rle = {};  // the compressed rows, for RLE4 and RLE8
    // How far ImageMagick may differ per channel; -1: it does not read the kind.
    int magick_tolerance = 0;
    int palette_entry = 0;  // bytes a palette entry takes; 0: the header's own
};

uint32_t PaletteColour(int i) { return Rgb((37 * i + 11) & 0xFF, (91 * i + 7) & 0xFF, (250 - 13 * i) & 0xFF); }

Bytes BmpFile(const bmp_kind_t& k)
{
    support::bmp_spec_t bmp{.width = k.width,
                            .height = k.height,
                            .bits = k.bits,
                            .header = k.header,
                            .compression = k.compression,
                            .palette = k.palette,
                            .colour = PaletteColour,
                            .gap = k.gap,
                            .rle = k.rle,
                            .palette_entry = k.palette_entry};
    std::copy(std::begin(k.masks), std::end(k.masks), bmp.masks);
    if (k.pixel) bmp.pixel = [&k](int x, int y) { return k.bits <= 8 ? k.pixel(x, y) : k.raw(k.pixel(x, y)); };
    if (!bmp.rle.empty()) bmp.rle.insert(bmp.rle.end(), {0, 0});  // as writers leave it (ImageMagick reads ahead)
    return support::BmpFile(bmp);
}

// ImageMagick's pixels for a file, as 0x00RRGGBB; empty when it fails.
std::vector<uint32_t> Magick(const std::string& file, int pixels)
{
    const std::string out = file + ".rgb";
    const std::string cmd = "/usr/bin/convert '" + file + "' -depth 8 'rgb:" + out + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<uint32_t> got;
    FILE* f = std::fopen(out.c_str(), "rb");
    uint8_t c[3];
    while (f && std::fread(c, 1, 3, f) == 3) got.push_back(Rgb(c[0], c[1], c[2]));
    if (f) std::fclose(f);
    if (int(got.size()) != pixels) got.clear();
    return got;
}

#ifdef _WIN32
// ImageMagick, the reference, is a Linux program: here only the pixels as built are checked.
bool HaveMagick() { return false; }
#else
bool HaveMagick() { return access("/usr/bin/convert", X_OK) == 0; }
#endif

class BmpKinds : public InTempDir {};

// Channel values that cover the range of an n-bit field.
uint32_t Ramp(int x, int y, int c) { return uint32_t((x * 29 + y * 53 + c * 71) & 0xFF); }
uint32_t Smooth(int x, int y) { return Rgb(Ramp(x, y, 0), Ramp(x, y, 1), Ramp(x, y, 2)); }

// A colour stored in fields of r, g, b bits at the given shifts: the value
// and the colour it stands for (the top bits repeated into the low ones).
uint32_t Field(uint32_t v8, int bits) { return v8 >> (8 - bits); }
uint32_t Widen(uint32_t v, int bits)
{
    uint32_t out = 0;
    for (int have = 0; have < 8; have += bits)
        out |= 8 - have - bits >= 0 ? v << (8 - have - bits) : v >> (have + bits - 8);
    return out & 0xFF;
}
struct layout_t {
    int bits[3];
    int shift[3];
};
uint32_t Pack(uint32_t colour, const layout_t& l)
{
    uint32_t v = 0;
    for (int c = 0; c < 3; ++c) v |= Field((colour >> (16 - 8 * c)) & 0xFF, l.bits[c]) << l.shift[c];
    return v;
}
layout_t LayoutOf(const uint32_t (&masks)[4])
{
    layout_t l{};
    for (int c = 0; c < 3; ++c) {
        l.shift[c] = std::countr_zero(masks[c]);
        l.bits[c] = std::popcount(masks[c]);
    }
    return l;
}
uint32_t Seen(uint32_t colour, const layout_t& l)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= Widen(Field((colour >> (16 - 8 * c)) & 0xFF, l.bits[c]), l.bits[c]) << (16 - 8 * c);
    return out;
}

TEST_F(BmpKinds, EveryAcceptedKindDecodesAsBuiltAndAsImageMagickReadsIt)
{
#ifndef _WIN32
    ASSERT_TRUE(HaveMagick()) << "ImageMagick's convert (a build package) is needed";
#endif
    auto idx = [](int n) { return [n](int x, int y) { return uint32_t((x * 3 + y * 5) % n); }; };
    const layout_t l555{{5, 5, 5}, {10, 5, 0}}, l565{{5, 6, 5}, {11, 5, 0}};
    const layout_t l444{{4, 4, 4}, {8, 4, 0}};
    const layout_t l888{{8, 8, 8}, {16, 8, 0}}, lrev{{8, 8, 8}, {0, 8, 16}};
    auto packer = [](layout_t l, uint32_t extra = 0) { return [l, extra](uint32_t c) { return Pack(c, l) | extra; }; };
    // 10-bit fields: the colour's 8 bits and 2 more.
    auto pack10 = [](uint32_t c) {
        return ((c >> 16 & 0xFF) << 22 | 3u << 20) | ((c >> 8 & 0xFF) << 12 | 1u << 10) | (c & 0xFF) << 2;
    };

    std::vector<bmp_kind_t> kinds;
    kinds.push_back({"CORE, 24-bit", 12, 24, 0, 7, 3, 0, {}, 0, Smooth, packer(l888)});
    kinds.push_back({"CORE, 8-bit, 3-byte palette", 12, 8, 0, 5, 4, 256, {}, 0, idx(256)});
    kinds.push_back({"CORE, 4-bit", 12, 4, 0, 9, 2, 16, {}, 0, idx(16)});
    kinds.push_back({"INFO, 1-bit", 40, 1, 0, 37, 3, 2, {}, 0, idx(2)});
    kinds.push_back({"INFO, 4-bit, 16 colours", 40, 4, 0, 11, 3, 16, {}, 0, idx(16)});
    kinds.push_back({"INFO, 4-bit, 5 colours used", 40, 4, 0, 6, 2, 5, {}, 0, idx(5)});
    kinds.push_back({"INFO, 8-bit, 20 colours (rows at 134)", 40, 8, 0, 5, 3, 20, {}, 0, idx(20)});
    kinds.push_back({"INFO, 8-bit, full palette", 40, 8, 0, 3, 2, 256, {}, 0, idx(256)});
    kinds.push_back({"INFO, 8-bit, top-down", 40, 8, 0, 6, -3, 256, {}, 0, idx(200)});
    kinds.push_back({"INFO, 16-bit 5-5-5", 40, 16, 0, 5, 3, 0, {}, 0, Smooth, packer(l555, 0x8000)});
    kinds.push_back(
        {"INFO, 16-bit fields 5-6-5", 40, 16, 3, 7, 2, 0, {0xF800, 0x07E0, 0x001F}, 0, Smooth, packer(l565)});
    kinds.push_back({"V3, 16-bit fields 5-5-5 + alpha",
                     56,
                     16,
                     3,
                     3,
                     3,
                     0,
                     {0x7C00, 0x03E0, 0x001F, 0x8000},
                     0,
                     Smooth,
                     packer(l555, 0x8000)});
    // ImageMagick widens a 4-bit field to 16 v (15 -> 240); we repeat the
    // bits, 17 v (15 -> 255, full white).
    kinds.push_back({"V5, 16-bit fields 4-4-4 + alpha",
                     124,
                     16,
                     3,
                     4,
                     3,
                     0,
                     {0x0F00, 0x00F0, 0x000F, 0xF000},
                     0,
                     Smooth,
                     packer(l444, 0xF000),
                     {},
                     15});
    kinds.push_back({"INFO, 24-bit", 40, 24, 0, 3, 4, 0, {}, 0, Smooth, packer(l888)});
    // ImageMagick reads OS/2 2.x palettes as 3-byte entries and not the short header at all.
    kinds.push_back({"OS/2 2.x, 8-bit, 4-byte palette", 64, 8, 0, 5, 3, 30, {}, 0, idx(30), nullptr, {}, -1});
    kinds.push_back({"OS/2 2.x short header, 24-bit", 16, 24, 0, 3, 2, 0, {}, 0, Smooth, packer(l888), {}, -1});
    // Some writers leave OS/2 2.x's palette at 1.x's 3 bytes an entry: the room before the rows tells.
    kinds.push_back({"OS/2 2.x, 4-bit, 3-byte palette", 64, 4, 0, 7, 2, 16, {}, 0, idx(16), nullptr, {}, 0, 3});
    kinds.push_back({"INFO, 24-bit, gap before the rows", 40, 24, 0, 2, 2, 0, {}, 10, Smooth, packer(l888)});
    kinds.push_back({"V4, 24-bit, top-down", 108, 24, 0, 5, -4, 0, {}, 0, Smooth, packer(l888)});
    kinds.push_back({"V5, 24-bit (rows at 138)", 124, 24, 0, 6, 3, 0, {}, 0, Smooth, packer(l888)});
    kinds.push_back({"INFO, 32-bit, the spare byte set", 40, 32, 0, 4, 2, 0, {}, 0, Smooth, packer(l888, 0xFF000000)});
    kinds.push_back({"INFO, 32-bit fields, red lowest",
                     40,
                     32,
                     3,
                     3,
                     3,
                     0,
                     {0x0000FF, 0x00FF00, 0xFF0000},
                     0,
                     Smooth,
                     packer(lrev)});
    kinds.push_back({"V5, 32-bit fields with alpha (ignored)",
                     124,
                     32,
                     3,
                     4,
                     2,
                     0,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
                     0,
                     Smooth,
                     packer(l888, 0x80000000)});
    // ImageMagick refuses kind 6 ("unrecognized compression").
    kinds.push_back({"INFO, 32-bit alpha fields (kind 6)",
                     40,
                     32,
                     6,
                     2,
                     2,
                     0,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
                     0,
                     Smooth,
                     packer(l888, 0x7F000000),
                     {},
                     -1});
    // We keep a wide field's top 8 bits; ImageMagick rounds through 16 bits.
    kinds.push_back({"V5, 32-bit 10-10-10 fields",
                     124,
                     32,
                     3,
                     3,
                     2,
                     0,
                     {0x3FF00000, 0x000FFC00, 0x000003FF},
                     0,
                     Smooth,
                     pack10,
                     {},
                     1});
    // RLE8, 6 x 3: bottom row a run and an absolute stretch; a row end; a
    // delta to the top row; a run; end of picture. Skipped pixels: index 0.
    const uint32_t rle8[3][6] = {{0, 0, 3, 3, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 1}};
    kinds.push_back({"INFO, RLE8 (runs, absolute, delta)",
                     40,
                     8,
                     1,
                     6,
                     3,
                     4,
                     {},
                     0,
                     [&](int x, int y) { return rle8[y][x]; },
                     nullptr,
                     {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1}});
    // RLE4, 5 x 2: a run of alternating nibbles; an absolute stretch of
    // three nibbles padded to a word.
    const uint32_t rle4[2][5] = {{3, 2, 1, 0, 0}, {1, 2, 1, 2, 1}};
    kinds.push_back({"INFO, RLE4 (runs, odd absolute)",
                     40,
                     4,
                     2,
                     5,
                     2,
                     4,
                     {},
                     0,
                     [&](int x, int y) { return rle4[y][x]; },
                     nullptr,
                     {5, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 0, 0, 1}});

    for (size_t i = 0; i < kinds.size(); ++i) {
        const bmp_kind_t& k = kinds[i];
        SCOPED_TRACE(k.what);
        const std::string name = "kind" + std::to_string(i) + ".bmp";
        Write(name, BmpFile(k));
        const int h = k.height < 0 ? -k.height : k.height;
        int32_t w = 0, hh = 0;
        uint32_t* px = LoadBMP32(name.c_str(), &w, &hh);
        ASSERT_NE(px, nullptr) << ImageProblem();
        EXPECT_STREQ(ImageProblem(), "");
        ASSERT_EQ(w, k.width);
        ASSERT_EQ(hh, h);
        const std::vector<uint32_t> magick =
            k.magick_tolerance < 0 || !HaveMagick() ? std::vector<uint32_t>{} : Magick(name, k.width * h);
        if (k.magick_tolerance >= 0 && HaveMagick()) {
            EXPECT_EQ(magick.size(), size_t(k.width) * size_t(h)) << "ImageMagick cannot read it";
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < k.width; ++x) {
                const uint32_t got = px[y * k.width + x];
                uint32_t want = 0;
                if (k.bits <= 8)
                    want = PaletteColour(int(k.pixel(x, y)));
                else if (k.bits == 16)
                    want = Seen(k.pixel(x, y), k.compression == 3 ? LayoutOf(k.masks) : l555);
                else
                    want = k.pixel(x, y);
                EXPECT_EQ(got, want) << "at " << x << "," << y;
                if (magick.empty()) continue;
                const uint32_t im = magick[size_t(y) * size_t(k.width) + size_t(x)];
                for (int sh = 0; sh < 24; sh += 8)
                    EXPECT_NEAR(int(got >> sh & 0xFF), int(im >> sh & 0xFF), k.magick_tolerance)
                        << "ImageMagick differs at " << x << "," << y;
            }
        StackheapFree(px);
    }
}

// The map loader hands out the stored index, not the colour, from the data
// offset the header gives, also for top-down and RLE8 rows.
TEST_F(BmpKinds, MapLoaderDeliversIndicesFromTheDataOffset)
{
    auto idx = [](int x, int y) { return uint32_t((x * 7 + y * 3) % 20); };
    const bmp_kind_t kinds[] = {
        {"INFO, 20 colours: rows at 134", 40, 8, 0, 5, 3, 20, {}, 0, idx},
        {"INFO, top-down, gap", 40, 8, 0, 5, -3, 256, {}, 6, idx},
        {"V5, 256 colours", 124, 8, 0, 5, 3, 256, {}, 0, idx},
        {"CORE", 12, 8, 0, 5, 3, 256, {}, 0, idx},
    };
    for (const bmp_kind_t& k : kinds) {
        SCOPED_TRACE(k.what);
        Write("map.bmp", BmpFile(k));
        int32_t w = 0, h = 0, bpp = 0;
        uint8_t* px = LoadBMP8("map.bmp", &w, &h, &bpp);
        ASSERT_NE(px, nullptr) << ImageProblem();
        EXPECT_EQ(bpp, 1);
        ASSERT_EQ(w, 5);
        ASSERT_EQ(h, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(px[y * 5 + x], idx(x, y)) << x << "," << y;
        StackheapFree(px);
    }
    const uint32_t rle8[2][4] = {{9, 9, 0, 0}, {4, 4, 4, 7}};
    bmp_kind_t rle{"RLE8",  40,
                   8,       1,
                   4,       2,
                   16,      {},
                   0,       [&](int x, int y) { return rle8[y][x]; },
                   nullptr, {3, 4, 1, 7, 0, 0, 2, 9, 0, 1}};
    Write("rle.bmp", BmpFile(rle));
    int32_t bpp = 0;
    uint8_t* px = LoadBMP8("rle.bmp", nullptr, nullptr, &bpp);
    ASSERT_NE(px, nullptr) << ImageProblem();
    EXPECT_EQ(bpp, 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i], rle8[i / 4][i % 4]) << i;
    StackheapFree(px);
}

TEST_F(BmpKinds, RefusedKindsSayWhy)
{
    auto zero = [](int, int) { return 0u; };
    auto raw = [](uint32_t c) { return c; };
    struct refused_t {
        bmp_kind_t kind;
        const char* problem;
    };
    const refused_t cases[] = {
        {{"JPEG inside a BMP", 40, 24, 4, 2, 2, 0, {}, 0, zero, raw}, "BMP holding a JPEG (not supported)"},
        {{"PNG inside a BMP", 40, 32, 5, 2, 2, 0, {}, 0, zero, raw}, "BMP holding a PNG (not supported)"},
        {{"OS/2 2.x Huffman 1D", 64, 1, 3, 8, 2, 2, {}, 0, zero}, "OS/2 2.x BMP coded with Huffman 1D (not supported)"},
        {{"OS/2 2.x RLE24", 64, 24, 4, 2, 2, 0, {}, 0, zero, raw}, "OS/2 2.x BMP coded with RLE24 (not supported)"},
        {{"header of 100 bytes", 100, 24, 0, 2, 2, 0, {}, 0, zero, raw},
         "unsupported BMP: header of 100 bytes (unknown kind)"},
        {{"2 bits per pixel", 40, 2, 0, 4, 2, 4, {}, 0, zero}, "unsupported BMP: 2 bits per pixel not supported"},
        {{"64 bits per pixel", 40, 64, 0, 1, 1, 0, {}, 0, zero, raw},
         "unsupported BMP: 64 bits per pixel not supported"},
        {{"bit fields on 24 bits", 40, 24, 3, 2, 2, 0, {0xFF0000, 0xFF00, 0xFF}, 0, zero, raw},
         "unsupported BMP: bit fields with 24 bits per pixel"},
        {{"RLE8 stored top-down", 40, 8, 1, 2, -2, 2, {}, 0, zero, nullptr, {0, 1}},
         "damaged BMP: compressed rows stored top-down"},
        {{"RLE8 on 4 bits", 40, 4, 1, 2, 2, 2, {}, 0, zero, nullptr, {0, 1}},
         "damaged BMP: RLE8 with 4 bits per pixel"},
        {{"zero width", 40, 24, 0, 0, 2, 0, {}, 0, zero, raw}, "damaged BMP: size 0 x 2 out of range"},
    };
    for (const refused_t& c : cases) {
        SCOPED_TRACE(c.kind.what);
        Write("bad.bmp", BmpFile(c.kind));
        EXPECT_EQ(LoadBMP32("bad.bmp", nullptr, nullptr), nullptr);
        EXPECT_STREQ(ImageProblem(), c.problem);
        EXPECT_EQ(LoadBMP8("bad.bmp", nullptr, nullptr), nullptr);
        EXPECT_STREQ(ImageProblem(), c.problem);
        const bitmap_t b = LoadBitmap32("bad.bmp");
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_STREQ(ImageProblem(), c.problem);
    }
    // The data offset must lie inside the file, after the headers.
    Bytes file = BmpFile({"", 40, 24, 0, 2, 2, 0, {}, 0, zero, raw});
    const std::pair<uint32_t, std::string> offsets[] = {{uint32_t(file.size()), " beyond the end of the file"},
                                                        {30u, " inside the headers"}};
    for (const auto& [offset, why] : offsets) {
        Bytes bad = file;
        support::SetLE32(bad, 10, offset);
        Write("off.bmp", bad);
        EXPECT_EQ(LoadBMP32("off.bmp", nullptr, nullptr), nullptr);
        EXPECT_EQ(std::string(ImageProblem()), "damaged BMP: pixel data offset " + std::to_string(offset) + why);
    }
    Write("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(LoadBMP32("text.bmp", nullptr, nullptr), nullptr);
    EXPECT_STREQ(ImageProblem(), "not a BMP (no \"BM\" at the start)");
    EXPECT_EQ(LoadBitmap32("text.bmp").pixels, nullptr);
    EXPECT_STREQ(ImageProblem(), "not a picture (neither BMP nor JPEG)");
    EXPECT_EQ(LoadBitmap32("gone.bmp").pixels, nullptr);
    EXPECT_STREQ(ImageProblem(), "not found");
}

}  // namespace
