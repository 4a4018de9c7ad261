/*
 * Checks the BMP, JPEG and resampling loaders against small pictures computed from a formula. A
 * lambda or Smooth gives the colour at x, y; Bmp or Jpeg turns it into file bytes, Write or
 * WriteArchive puts them in the test's own folder, and the loaded pixels are compared with the
 * same formula. BMP pixels must match exactly, while decoded JPEG pixels go through ExpectNear
 * with a tolerance. Damaged input is made by cutting or patching a good file, and must give a null
 * block. Loaded blocks come from the stack heap that the fixture sets up before each test, and
 * loaded_t gives them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "tests/gfx/image_fixture.h"
#include "tests/support/builders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Nothing is masked, so each argument must lie in 0..255: 256 for green would set the lowest bit
// of red.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A BMP file: "BM", width at 18, height at 22, bits per pixel at 28, rows
// bottom-up from 54 (24-bit) or 1078 (8-bit, after a 256-entry palette of
// white that must be skipped), each row padded to a multiple of 4 bytes
// with `pad_byte`.
Bytes Bmp(int w, int h, int bpp, const std::function<uint32_t(int x, int y)>& pixel, uint8_t pad_byte = 0xEE)
{
    // The white palette makes a mix-up visible: a loader that returned colours instead of the
    // stored indices would give 0xFF bytes.
    return support::BmpFile({.width = w,
                             .height = h,
                             .bits = bpp,
                             .palette = bpp == 8 ? 256 : 0,
                             .colour = [](int) { return 0x00FFFFFFu; },
                             .pad = pad_byte,
                             .pixel = pixel});
}

// A baseline JPEG of the picture, made with the library's encoder.
Bytes Jpeg(int w, int h, bool gray, const std::function<uint32_t(int x, int y)>& pixel)
{
    return support::JpegFile({.width = w,
                              .height = h,
                              .space = gray ? support::jpeg_space_t::gray : support::jpeg_space_t::rgb,
                              .pixel = pixel});
}

// A gentle slope, at most 3 per channel between neighbours, so that lossy coding stays near it. It
// must not leave 0..255: at the far corner of the largest picture used, 64 x 48, it gives 40 + 189
// = 229, 200 - 94 = 106 and 90 + 63 + 47 = 200.
uint32_t Smooth(int x, int y) { return Rgb(40 + 3 * x, 200 - 2 * y, 90 + x + y); }

// Every test runs in a fresh temporary working directory with no archive.
class ImageFiles : public InTempDir {
protected:
    // An archive "test.dat" of the given members (stored, or LZRW3 when packed).
    struct member_t {
        const char* name;
        Bytes bytes;
        bool packed;
    };
    // This only writes the file. A test must still call pfsetarchive("test.dat") before members
    // can be found; the fixture's TearDown switches away from it again.
    static void WriteArchive(const std::vector<member_t>& members)
    {
        std::vector<support::archive_member_t> file;
        for (const member_t& m : members)
            file.push_back(m.packed ? support::PackedMember(m.name, m.bytes) : support::StoredMember(m.name, m.bytes));
        Write("test.dat", support::ArchiveFile(file));
    }
};

// Owns a loaded block for the length of a test.
template <typename T>
struct loaded_t {
    T* p;
    explicit loaded_t(T* pixels) : p(pixels) {}
    // Runs as well when a failed ASSERT leaves the test early, so the block is given back on that
    // path too.
    ~loaded_t() { StackheapFree(p); }
    // A copy would hold the same pointer, and the block would be freed twice.
    loaded_t(const loaded_t&) = delete;
    loaded_t& operator=(const loaded_t&) = delete;
};

// The top byte must be exactly 0, since the tolerance covers only the three colour channels. The
// ASSERT inside returns from this helper alone: the calling test goes on with its next pixel.
void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what, int x, int y)
{
    EXPECT_EQ(got >> 24, 0u) << what;
    for (int sh = 0; sh < 24; sh += 8)
        ASSERT_NEAR(int((got >> sh) & 0xFF), int((want >> sh) & 0xFF), tolerance)
            << what << " at " << x << "," << y << " shift " << sh;
}

// ---- BMP --------------------------------------------------------------------

TEST_F(ImageFiles, Bmp24SkipsRowPaddingAndReadsRowsBottomUp)
{
    // Widths 1, 2, 3 pad by 3, 2, 1 bytes; width 4 by none. The padding is 0xEE:
    // reading it as a pixel would show.
    for (int w = 1; w <= 4; ++w) {
        SCOPED_TRACE(w);
        // Red depends on x and green on y, so a shifted column or a flipped row gives a wrong
        // value: at 2,1 the pixel is Rgb(21, 22, 3).
        auto pixel = [](int x, int y) { return Rgb(10 * x + 1, 20 * y + 2, 3); };
        Write("pad.bmp", Bmp(w, 3, 24, pixel));
        int32_t gw = -1, gh = -1;
        loaded_t img(LoadBMP32("pad.bmp", &gw, &gh));
        ASSERT_NE(img.p, nullptr);
        ASSERT_EQ(gw, w);
        ASSERT_EQ(gh, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(img.p[y * w + x], pixel(x, y)) << x << "," << y;
    }
}

TEST_F(ImageFiles, ShortBmpGivesBlackMissingRows)
{
    // The header claims 2 x 4, the file holds only the bottom row (and half of
    // the next): the rows not in the file must be black, not leftover memory.
    Bytes file = Bmp(2, 4, 24, [](int, int) { return Rgb(9, 8, 7); });
    // A row of 2 pixels is 6 bytes, padded to 8. After the 54 header bytes this keeps one full row
    // and the 3 bytes of one more pixel.
    file.resize(54 + 8 + 3);
    Write("short.bmp", file);
    int32_t w = 0, h = 0;
    loaded_t img(LoadBMP32("short.bmp", &w, &h));
    ASSERT_NE(img.p, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            // Rows are stored bottom-up, so the full row in the file is y = 3 and the single extra
            // pixel is the left one of y = 2.
            const bool in_file = y == 3 || (y == 2 && x == 0);
            EXPECT_EQ(img.p[y * 2 + x], in_file ? Rgb(9, 8, 7) : 0u) << x << "," << y;
        }
}

TEST_F(ImageFiles, BadHeadersAreRefusedWithTheSizeReported)
{
    struct case_t {
        const char* what;
        int32_t w, h;
    };
    // The last case has 0x40000000 * 4 = 2^32 pixels, a product that wraps to 0 in 32 bits and
    // would then pass as small. INT32_MIN is special because its negation, the row count of a
    // top-down picture, does not fit in an int32_t.
    const case_t cases[] = {
        {"zero width", 0, 4},
        {"negative width", -3, 4},
        {"no rows left (most negative height)", 4, INT32_MIN},
        {"zero height", 4, 0},
        {"side too long", IMAGE_MAX_SIDE + 1, 1},
        {"too many pixels", IMAGE_MAX_SIDE, IMAGE_MAX_SIDE},
        {"overflowing 32-bit byte count", 0x40000000, 4},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a valid 1 x 1 file and overwrites just the two size fields, so nothing else
        // in the header can be the reason for the refusal.
        Bytes file = Bmp(1, 1, 24, [](int, int) { return 0u; });
        support::SetLE32(file, 18, uint32_t(c.w));
        support::SetLE32(file, 22, uint32_t(c.h));
        Write("bad.bmp", file);
        int32_t w = 0, h = 0;
        EXPECT_EQ(LoadBMP32("bad.bmp", &w, &h), nullptr);
        // The size is handed out as the header states it even though no pixels are returned, so a
        // caller can report it.
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(LoadBMP8("bad.bmp", &w, &h), nullptr);
    }
    // Cut inside the header: nothing to read the size from.
    Write("stub.bmp", Bytes{'B', 'M', 0, 0, 0});
    EXPECT_EQ(LoadBMP32("stub.bmp", nullptr, nullptr), nullptr);
    EXPECT_EQ(LoadBMP32("missing.bmp", nullptr, nullptr), nullptr);
}

TEST_F(ImageFiles, MagicIsCheckedAndLoadBitmap32FallsBackToJpeg)
{
    Bytes not_bm = Bmp(2, 2, 24, [](int, int) { return 0u; });
    // Only the first letter changes; the rest is still a valid BMP, so the refusal must come from
    // the signature check.
    not_bm[0] = 'X';
    Write("nope.bmp", not_bm);
    EXPECT_EQ(LoadBMP32("nope.bmp", nullptr, nullptr), nullptr);
    EXPECT_EQ(LoadBitmap32("nope.bmp").pixels, nullptr);

    // A JPEG under a .bmp name: the extension plays no part.
    Write("photo.bmp", Jpeg(16, 8, false, Smooth));
    EXPECT_EQ(LoadBMP32("photo.bmp", nullptr, nullptr), nullptr);
    bitmap_t b = LoadBitmap32("photo.bmp");
    loaded_t img(b.pixels);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(b.height, 8);
    // Smooth(7, 5) is Rgb(61, 190, 102); each channel may be off by 8 after the lossy coding.
    ExpectNear(b.pixels[5 * 16 + 7], Smooth(7, 5), 8, "fallback", 7, 5);

    Write("pic.jpg.bmp", Bmp(3, 1, 24, [](int x, int) { return uint32_t(x); }));
    bitmap_t bmp = LoadBitmap32("pic.jpg.bmp");
    loaded_t img2(bmp.pixels);
    ASSERT_NE(bmp.pixels, nullptr);
    EXPECT_EQ(bmp.pixels[2], 2u);
}

TEST_F(ImageFiles, LoadBMP8ReadsIndicesOrFallsBackTo32Bit)
{
    // Distinct for each pixel here: the last one, at 2,1, is 18. Reading the padding byte as a
    // pixel would shift the second row.
    auto index = [](int x, int y) { return uint32_t(16 * y + x); };
    Write("mask.bmp", Bmp(3, 2, 8, index));  // 3 wide: 1 padding byte per row
    int32_t w = 0, h = 0, bpp = 0;
    loaded_t bytes(LoadBMP8("mask.bmp", &w, &h, &bpp));
    ASSERT_NE(bytes.p, nullptr);
    EXPECT_EQ(bpp, 1);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bytes.p[y * 3 + x], index(x, y));

    Write("colour.bmp", Bmp(2, 2, 24, [](int x, int y) { return Rgb(x, y, 77); }));
    // With bpp 4 the returned byte pointer really holds 32-bit pixels, so a caller must look at
    // bpp before indexing. Here px[3] is the pixel at 1,1.
    loaded_t wide(LoadBMP8("colour.bmp", &w, &h, &bpp));
    ASSERT_NE(wide.p, nullptr);
    EXPECT_EQ(bpp, 4);
    EXPECT_EQ(w, 2);
    const auto* px = reinterpret_cast<const uint32_t*>(wide.p);
    EXPECT_EQ(px[3], Rgb(1, 1, 77));
}

TEST_F(ImageFiles, ShortBmp8GivesZeroBytesNotEndOfFileMarkers)
{
    Bytes file = Bmp(4, 3, 8, [](int, int) { return 5u; });
    // Rows 4 pixels wide need no padding, so 4 bytes past the palette are exactly the bottom row,
    // found at indices 8 to 11 of the result. An end-of-file value of -1 stored as a byte would
    // show up as 255 in the others.
    file.resize(1078 + 4);  // the bottom row only
    Write("short8.bmp", file);
    loaded_t bytes(LoadBMP8("short8.bmp", nullptr, nullptr));
    ASSERT_NE(bytes.p, nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes.p[i], i >= 8 ? 5 : 0) << i;
}

TEST_F(ImageFiles, SizedLoadersKeepOwnSizeAndTakeEverySecondColumn)
{
    // The number is used directly as a colour and stays far below 24 bits: column(511, 1) is 1511.
    auto column = [](int x, int y) { return uint32_t(x + 1000 * y); };
    Write("wide.bmp", Bmp(512, 2, 24, column));
    loaded_t same(LoadBMP32Sized("wide.bmp", 512, 2));
    ASSERT_NE(same.p, nullptr);
    EXPECT_EQ(same.p[511 + 512], column(511, 1));
    loaded_t half(LoadBMP32Sized("wide.bmp", 256, 2));
    ASSERT_NE(half.p, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(half.p[y * 256 + x], column(2 * x, y)) << x << "," << y;
    // Upscaling repeats pixels; a non-positive size is refused.
    loaded_t up(LoadBMP32Sized("wide.bmp", 1024, 4));
    ASSERT_NE(up.p, nullptr);
    // Doubling both sides maps the last target pixel, 1023,3, back to 511,1 in the source.
    EXPECT_EQ(up.p[3 * 1024 + 1023], column(511, 1));
    EXPECT_EQ(LoadBMP32Sized("wide.bmp", 0, 2), nullptr);

    Write("wide8.bmp", Bmp(512, 1, 8, [](int x, int) { return uint32_t(x & 0xFF); }));
    int32_t bpp = 0;
    loaded_t half8(LoadBMP8Sized("wide8.bmp", 256, 1, &bpp));
    ASSERT_NE(half8.p, nullptr);
    EXPECT_EQ(bpp, 1);
    // Indices wrap at 256 because the file stores one byte per pixel: target column 200 takes
    // source column 400, which holds 400 & 0xFF = 144.
    for (int x = 0; x < 256; ++x) ASSERT_EQ(half8.p[x], (2 * x) & 0xFF) << x;
    // A 24-bit file handed to the 8-bit loader is resampled as 32-bit pixels.
    loaded_t half32(LoadBMP8Sized("wide.bmp", 256, 2, &bpp));
    ASSERT_NE(half32.p, nullptr);
    EXPECT_EQ(bpp, 4);
    // Element 256 + 3 is column 3 of the second row, taken from source column 6, so 1006 is
    // expected. Resampling this block byte by byte would mix the channels of neighbouring pixels.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(half32.p)[256 + 3], column(6, 1));
}

// ---- JPEG -------------------------------------------------------------------

TEST_F(ImageFiles, JpegColourAndGrayscaleDecodeToRgb)
{
    Write("c.jpg", Jpeg(40, 24, false, Smooth));
    int32_t w = 0, h = 0;
    loaded_t colour(LoadJPG("c.jpg", &w, &h));
    ASSERT_NE(colour.p, nullptr);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 24);
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 7) ExpectNear(colour.p[y * w + x], Smooth(x, y), 8, "colour", x, y);

    // A bare gray level, at most 20 + 128 + 48 = 196 on this picture, which the check expects
    // repeated in all three channels. The sides 33 and 17 are not multiples of 8, so the last JPEG
    // blocks are only partly used.
    auto gray = [](int x, int y) { return uint32_t(20 + 4 * x + 3 * y); };
    Write("g.jpg", Jpeg(33, 17, true, gray));
    loaded_t g(LoadJPG("g.jpg", &w, &h));
    ASSERT_NE(g.p, nullptr);
    ASSERT_EQ(w, 33);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            const uint32_t v = gray(x, y);
            ExpectNear(g.p[y * w + x], Rgb(int(v), int(v), int(v)), 4, "gray", x, y);
        }
}

TEST_F(ImageFiles, CorruptOrTruncatedJpegIsNull)
{
    const Bytes good = Jpeg(64, 48, false, Smooth);
    struct case_t {
        const char* what;
        Bytes bytes;
    };
    std::vector<case_t> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"SOI only", {0xFF, 0xD8}});
    cases.push_back({"cut in the headers", Bytes(good.begin(), good.begin() + 100)});
    cases.push_back({"cut in the scan", Bytes(good.begin(), good.begin() + good.size() / 2)});
    // Only the two bytes of the end marker are gone, yet the file must still be refused: a picture
    // is returned whole or not at all.
    cases.push_back({"cut before EOI", Bytes(good.begin(), good.end() - 2)});
    Bytes scrambled = good;
    // Starting a third of the way in leaves the start of the file alone, and stopping two bytes
    // early keeps the end marker, so this case differs from the cut ones.
    for (size_t i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7)
        scrambled[i] = 0xFF;  // markers sprinkled through the entropy-coded data
    cases.push_back({"scrambled scan", scrambled});
    Bytes huge = good;
    // SOF0 height and width fields: claim 60000 x 60000.
    for (size_t i = 0; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // After the two marker bytes come a 2-byte length and a precision byte, then height
            // and width with the high byte first: 0xEA60 is 60000.
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    cases.push_back({"claims 60000 x 60000", huge});
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        Write("bad.jpg", c.bytes);
        // Google Test allows one stderr capture at a time, so each one must be ended before the
        // next case begins.
        testing::internal::CaptureStderr();  // libjpeg's own message
        EXPECT_EQ(LoadJPG("bad.jpg", nullptr, nullptr), nullptr);
        EXPECT_EQ(LoadBitmap32("bad.jpg").pixels, nullptr);
        testing::internal::GetCapturedStderr();
    }
    // The loader is still usable afterwards.
    Write("good.jpg", good);
    // An error in one decode must not leave state behind that spoils the next.
    loaded_t ok(LoadJPG("good.jpg", nullptr, nullptr));
    EXPECT_NE(ok.p, nullptr);
}

TEST_F(ImageFiles, ArchiveMembersLoadAndPackedJpegIsRefused)
{
    const Bytes jpeg = Jpeg(20, 10, false, Smooth);
    const Bytes bmp = Bmp(3, 2, 24, [](int x, int y) { return Rgb(x, y, 1); });
    // The 333 bytes of first.bin keep photo.jpg from being the first member, so the decoder has to
    // start at the member's own position in the archive.
    WriteArchive({{"first.bin", Bytes(333, 0xAB), false},
                  {"photo.jpg", jpeg, false},
                  {"packed.jpg", jpeg, true},
                  {"packed.bmp", bmp, true}});
    ASSERT_EQ(pfsetarchive("test.dat"), 1);

    Write("loose.jpg", jpeg);
    loaded_t loose(LoadJPG("loose.jpg", nullptr, nullptr));
    int32_t w = 0, h = 0;
    // The capitals check that member names are matched regardless of case.
    loaded_t member(LoadJPG("PHOTO.JPG", &w, &h));
    ASSERT_NE(member.p, nullptr);
    ASSERT_NE(loose.p, nullptr);
    EXPECT_EQ(w, 20);
    // Both copies hold the same JPEG bytes, so the decoded pixels must agree exactly, without a
    // tolerance.
    EXPECT_EQ(std::memcmp(member.p, loose.p, 20 * 10 * 4), 0);

    // The decoder reads the archive's stream: a compressed JPEG is not readable.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadJPG("packed.jpg", nullptr, nullptr), nullptr);
    testing::internal::GetCapturedStderr();
    // The same packing is no obstacle for a BMP, whose pixels must come out exact.
    bitmap_t b = LoadBitmap32("packed.bmp");
    loaded_t bmp_member(b.pixels);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.pixels[1], Rgb(1, 0, 1));
}

}  // namespace
