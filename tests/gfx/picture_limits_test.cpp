// What a picture may cost: the bound of its use and the budget of all
// pictures held at once, both checked against the header before decoding;
// the damage a decoder draws around; the scaling of pictures to other sizes;
// and the size a header gives without decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/stackheap.h"
#include "gfx/image.h"
#include "tests/gfx/image_fixture.h"
#include "tests/support/builders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The weights 5 and 3 make the value change along both axes, and multiplying by 0x010101 copies
// one byte into all three channels: (10, 4) gives 62, so 0x3E3E3E. The mask lets large pictures
// wrap around instead of overflowing the byte.
uint32_t Grey(int x, int y) { return uint32_t((x * 5 + y * 3) & 0xFF) * 0x010101u; }

// An 8-bit file gets a full palette of 256 entries, while the other depths get none.
Bytes Bmp(int w, int h, int bits = 24)
{
    return support::BmpFile({.width = w, .height = h, .bits = bits, .palette = bits == 8 ? 256 : 0, .pixel = Grey});
}

// The size is the stored one: with orientation 6 a 480 x 640 file is shown as 640 x 480.
// Orientation 0 leaves the Exif block out altogether.
Bytes Jpeg(int w, int h, int orientation = 0)
{
    return support::JpegFile({.width = w,
                              .height = h,
                              .app1 = orientation ? support::ExifBlock(orientation, false) : Bytes{},
                              .pixel = Grey});
}

class PictureLimits : public InTempDir {
protected:
    // The budget outlives a test, so a lowered one would make later tests' loads fail. Resetting
    // it here also covers a test that an ASSERT ended early.
    void TearDown() override
    {
        SetPictureBudget(PICTURE_BUDGET);
        InTempDir::TearDown();
    }
};

TEST_F(PictureLimits, TheUseBoundsThePictureByItsHeader)
{
    // The flag decides how the two numbers are read: true asks for exactly this size, false takes
    // it as the largest allowed.
    const picture_limit_t background{640, 480, true, "the background"};
    const picture_limit_t texture{4096, 4096, false, "a texture"};
    const picture_limit_t small{32, 16, false, "a small picture"};
    struct case_t {
        const char* what;
        Bytes file;
        picture_limit_t limit;
        const char* problem;  // "" : loads
    };
    // The bound applies to the size after the Exif turn, which is why a stored 480 x 640 passes as
    // the background and a stored 640 x 480 with orientation 8 does not. The last case has no
    // pixels to back its claim, so the refusal has to come from the header.
    const case_t cases[] = {
        {"the exact size", Jpeg(640, 480), background, ""},
        {"too large for the exact size", Jpeg(800, 600), background, "800 x 600: the background must be 640 x 480"},
        {"too small for the exact size", Bmp(128, 128), background, "128 x 128: the background must be 640 x 480"},
        {"one side too narrow", Jpeg(1, 480), background, "1 x 480: the background must be 640 x 480"},
        {"turned upright by its Exif orientation", Jpeg(480, 640, 6), background, ""},
        {"turned off the exact size", Jpeg(640, 480, 8), background, "480 x 640: the background must be 640 x 480"},
        {"within a bound", Bmp(32, 16), small, ""},
        {"wider than the bound", Bmp(33, 4), small, "33 x 4: a small picture is at most 32 x 16"},
        {"118 bytes that claim 8192 x 8192", support::BmpClaiming(8192, 8192), texture,
         "8192 x 8192: a texture is at most 4096 x 4096"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        Write("pic", c.file);
        // The kind passed in is JPEG even for the BMP cases, and the file name has no extension,
        // so the content has to settle the format.
        const bitmap_t b = LoadPicture("pic", IMAGE_JPEG, c.limit);
        EXPECT_STREQ(ImageProblem(), c.problem);
        EXPECT_EQ(b.pixels != nullptr, !*c.problem);
        StackheapFree(b.pixels);
    }
    // The map loader counts an 8-bit file's bytes, and every loader takes the bound.
    Write("map.bmp", Bmp(64, 64, 8));
    EXPECT_EQ(LoadBMP8("map.bmp", nullptr, nullptr, nullptr, small), nullptr);
    EXPECT_STREQ(ImageProblem(), "64 x 64: a small picture is at most 32 x 16");
    // The requested 8 x 8 lies within the bound but the file's own 64 x 64 does not, so it is the
    // source picture that is measured.
    EXPECT_EQ(LoadBMP32Sized("map.bmp", 8, 8, small), nullptr);
    Write("wide.jpg", Jpeg(40, 8));
    EXPECT_EQ(LoadJPG("wide.jpg", nullptr, nullptr, small), nullptr);
    EXPECT_STREQ(ImageProblem(), "40 x 8: a small picture is at most 32 x 16");
}

// The pictures held at once share one budget, whoever frees them; the
// picture that would pass it is refused by its header.
TEST_F(PictureLimits, OneBudgetForThePicturesHeldAtOnce)
{
    // Everything below is measured as a difference from this figure, so pictures still held from
    // elsewhere don't upset the sums.
    const std::size_t before = PictureBytesHeld();
    SetPictureBudget(before + (1u << 20));  // 1 MiB more than the other tests' leftovers
    Write("a.bmp", Bmp(400, 400));          // 640,000 bytes decoded
    Write("b.jpg", Jpeg(400, 400));
    Write("map.bmp", Bmp(400, 400, 8));  // 160,000 bytes as indices
    uint32_t* a = LoadBMP32("a.bmp", nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PictureBytesHeld() - before, 640000u);
    // A second 640,000 bytes would make 1,280,000, past the 1,048,576 allowed.
    EXPECT_EQ(LoadBitmap32("b.jpg").pixels, nullptr);
    // rfind with position 0 tests for a prefix. The rest of the message depends on the budget,
    // which varies with what was held before.
    EXPECT_EQ(std::string(ImageProblem())
                  .rfind("400 x 400 (0.6 MiB) would take the pictures held at once past their "
                         "budget of ",
                         0),
              0u)
        << ImageProblem();
    // The refusal must leave the count as it was: 640,000 + 160,000 = 800,000 still fits.
    uint8_t* map = LoadBMP8("map.bmp", nullptr, nullptr);
    ASSERT_NE(map, nullptr) << ImageProblem();
    EXPECT_EQ(PictureBytesHeld() - before, 800000u);
    StackheapFree(a);  // the plain free ends the count
    StackheapFree(map);
    EXPECT_EQ(PictureBytesHeld(), before);
    // The same file that was refused above loads now, because the two frees gave its room back.
    const bitmap_t b = LoadBitmap32("b.jpg");
    ASSERT_NE(b.pixels, nullptr) << ImageProblem();
    // A scaled copy counts as a picture of its own.
    uint32_t* scaled = ScalePicture(b.pixels, 400, 400, 512, 512);
    // 512 x 512 x 4 is 1,048,576 bytes, the whole allowance by itself, and the source picture
    // still holds 640,000 of it.
    EXPECT_EQ(scaled, nullptr);
    EXPECT_EQ(std::string(ImageProblem()).rfind("512 x 512 (1.0 MiB) would take", 0), 0u) << ImageProblem();
    // 256 x 256 x 4 is 262,144 bytes, which brings the total to 902,144 and fits.
    scaled = ScalePicture(b.pixels, 400, 400, 256, 256);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(PictureBytesHeld() - before, 640000u + 256u * 256u * 4u);
    StackheapFree(scaled);
    StackheapFree(b.pixels);
    EXPECT_EQ(PictureBytesHeld(), before);
}

TEST_F(PictureLimits, DamageTheDecodersDrawAroundIsNoted)
{
    // Ten pixels take 30 bytes and are padded to 32, so the whole file is 54 + 8 * 32 = 310 bytes
    // long.
    const Bytes bmp = Bmp(10, 8);  // rows of 32 bytes from 54
    const Bytes jpeg = Jpeg(32, 32);
    Bytes extraneous = jpeg;  // three bytes between the JFIF marker and the next
    // The start marker takes 2 bytes and the JFIF segment 18, so the next marker must begin at
    // offset 20. Were the layout different, the insertion would land inside a segment and test
    // something else.
    ASSERT_EQ(extraneous[20], 0xFF);
    extraneous.insert(extraneous.begin() + 20, {0x12, 0x34, 0x56});
    // Each pair is a run length and a palette index; 0, 0 ends a row and 0, 1 ends the picture.
    // Dropping the last 6 of these 16 bytes keeps the third row's run but loses its end mark,
    // hence "row 3 of 4" below.
    Bytes rle = support::BmpFile({.width = 4,
                                  .height = 4,
                                  .bits = 8,
                                  .compression = 1,
                                  .palette = 4,
                                  .rle = {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 1, 0, 1}});
    struct case_t {
        const char* what;
        Bytes file;
        const char* damage;
    };
    // Missing padding costs no pixels, so it isn't damage. The cut in the third row leaves two
    // whole rows and 10 of the next one's 30 bytes; a partial row counts as missing, which gives 6
    // of 8.
    const case_t cases[] = {
        {"whole", bmp, ""},
        {"the last row without its padding", Bytes(bmp.begin(), bmp.end() - 2), ""},
        {"cut in the third row", Bytes(bmp.begin(), bmp.begin() + 54 + 2 * 32 + 10),
         "cut short: 6 of 8 rows missing, drawn black"},
        {"one byte of pixels", Bytes(bmp.begin(), bmp.begin() + 55), "cut short: 8 of 8 rows missing, drawn black"},
        {"compressed rows, whole", rle, ""},
        {"compressed rows, cut", Bytes(rle.begin(), rle.end() - 6),
         "cut short: the compressed rows end at row 3 of 4, the rest drawn black"},
        {"a JPEG", jpeg, ""},
        {"a JPEG with bytes between two markers", extraneous,
         "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        Write("pic", c.file);
        testing::internal::CaptureStderr();  // libjpeg's own warning
        const bitmap_t b = LoadPicture("pic", IMAGE_BMP);
        testing::internal::GetCapturedStderr();
        // Damage is not a failure: even the file with a single byte of pixels has to yield a
        // picture.
        ASSERT_NE(b.pixels, nullptr) << ImageProblem();
        EXPECT_STREQ(PictureDamage(), c.damage);
        StackheapFree(b.pixels);
    }
    // The next load starts with nothing to say.
    Write("gone.bmp", Bytes{'B', 'M'});
    // The last case above left a damage message behind. This load fails at its two-byte file, and
    // must still clear that message.
    EXPECT_EQ(LoadBMP32("gone.bmp", nullptr, nullptr), nullptr);
    EXPECT_STREQ(PictureDamage(), "");
}

// The cubic filter keeps what is flat flat and what is linear linear, never
// leaves the channel range, and reaches every edge of the picture.
TEST_F(PictureLimits, ScalingKeepsFlatAndLinearPicturesAndStaysInRange)
{
    struct case_t {
        const char* what;
        int sw, sh, dw, dh;
        std::function<uint32_t(int x, int y)> pixel;
        std::function<void(const uint32_t* out, int dw, int dh)> check;
    };
    // The three channels differ, so a filter that mixed them up or drifted by one would show.
    auto flat = [](int, int) { return 0x3C7A19u; };
    // Sixteen columns run from 20 to 170, well inside a byte, so clamping plays no part in the
    // result.
    auto ramp = [](int x, int) { return uint32_t(20 + 10 * x) * 0x010101u; };  // linear across
    // Neighbours at the two extremes push a cubic filter below 0 and above 255.
    auto checker = [](int x, int y) { return (x + y) & 1 ? 0xFFFFFFu : 0u; };
    const case_t cases[] = {
        {"flat, up", 220, 193, 256, 256, flat,
         [](const uint32_t* out, int dw, int dh) {
             for (int i = 0; i < dw * dh; i++) ASSERT_EQ(out[i], 0x3C7A19u) << i;
         }},
        {"flat, down", 300, 5, 128, 4, flat,
         [](const uint32_t* out, int dw, int dh) {
             for (int i = 0; i < dw * dh; i++) ASSERT_EQ(out[i], 0x3C7A19u) << i;
         }},
        {"a ramp doubled", 16, 2, 32, 4, ramp,
         [](const uint32_t* out, int dw, int) {
             // Output x sits at source (x + 0.5) / 2 - 0.5; inside the edges the ramp holds.
             for (int x = 2; x < dw - 2; x++) {
                 // For x = 2 the source position is 0.75 and the value 27.5. Every wanted value
                 // here ends in .5, so a correctly rounded byte is half a step off; 0.51 allows
                 // for that and little more.
                 const double want = 20 + 10 * ((x + 0.5) / 2 - 0.5);
                 ASSERT_NEAR(double(out[x] & 0xFF), want, 0.51) << x;
                 ASSERT_EQ(out[x] >> 8 & 0xFF, out[x] & 0xFF) << x;
             }
             // Output 0 sits at source -0.25, where continuing the ramp would give 17.5; the
             // tolerance of 1 rules that out.
             ASSERT_NEAR(double(out[0] & 0xFF), 20, 1);  // the edge holds the first pixel
         }},
        {"a checkerboard (the overshoot clamps)", 7, 7, 8, 8, checker,
         [](const uint32_t* out, int dw, int dh) {
             // Pixels are 0x00RRGGBB, so a red value left above 255 would spill into the top byte.
             for (int i = 0; i < dw * dh; i++) ASSERT_EQ(out[i] >> 24, 0u) << i;
         }},
        {"one pixel to four", 1, 1, 4, 4, flat, [](const uint32_t* out, int, int) { ASSERT_EQ(out[15], 0x3C7A19u); }},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> src(size_t(c.sw) * size_t(c.sh));
        for (int y = 0; y < c.sh; y++)
            for (int x = 0; x < c.sw; x++) src[size_t(y) * size_t(c.sw) + size_t(x)] = c.pixel(x, y);
        uint32_t* out = ScalePicture(src.data(), c.sw, c.sh, c.dw, c.dh);
        ASSERT_NE(out, nullptr) << ImageProblem();
        c.check(out, c.dw, c.dh);
        StackheapFree(out);
    }
    // A null source, such as a failed load returns, comes back as null.
    EXPECT_EQ(ScalePicture(nullptr, 4, 4, 8, 8), nullptr);
}

TEST_F(PictureLimits, HeadersGiveTheirSizeWithoutDecoding)
{
    // A progressive file announces its frame with a different marker from a baseline one, so the
    // header search has to know both.
    Bytes progressive = support::JpegFile({.width = 21, .height = 9, .progressive = true, .pixel = Grey});
    Bytes with_exif = Jpeg(30, 20, 6);  // the frame follows the Exif marker; the stored size counts
    struct case_t {
        const char* what;
        Bytes head;
        int w, h;  // 0: no size
    };
    // The stored size is reported even with orientation 6, unlike the turned size the loaders
    // check against a bound. A top-down BMP stores a negative height, and its magnitude is what
    // comes back.
    const case_t cases[] = {
        {"a BMP", Bmp(7, 5), 7, 5},
        {"a top-down BMP", support::BmpFile({.width = 3, .height = -4, .pixel = Grey}), 3, 4},
        {"a BMP claiming more than it holds", support::BmpClaiming(8192, 8192), 8192, 8192},
        {"a JPEG", Jpeg(40, 24), 40, 24},
        {"a progressive JPEG", progressive, 21, 9},
        {"a JPEG with an Exif marker", with_exif, 30, 20},
        {"a JPEG cut before its frame", Bytes(with_exif.begin(), with_exif.begin() + 30), 0, 0},
        {"no picture", Bytes{'G', 'I', 'F', '8'}, 0, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t w = 0, h = 0;
        // The return value alone tells whether a size was found; w and h are compared just for the
        // cases that have one.
        EXPECT_EQ(PictureSizeFromBytes(c.head, &w, &h), c.w != 0);
        if (c.w) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

}  // namespace
