// JPEG kinds (CMYK, YCCK, every Exif orientation) checked against a known
// construction and against ImageMagick's decoding of the same file; files
// named as the other kind; the reasons a load fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "tests/gfx/image_fixture.h"
#include "tests/support/builders.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// A picture with distinct quadrants, so that a turn or flip shows.
uint32_t Quadrants(int x, int y, int w, int h)
{
    const bool right = x >= w / 2, bottom = y >= h / 2;
    return right ? (bottom ? Rgb(240, 240, 30) : Rgb(30, 200, 40)) : (bottom ? Rgb(30, 40, 220) : Rgb(220, 30, 30));
}

using space_t = support::jpeg_space_t;

// A JPEG at full quality without chroma subsampling (the quadrants' edges
// stay sharp), with an Exif orientation when one is given. CMYK and YCCK
// are stored as Adobe's writers store them (see support::jpeg_spec_t).
Bytes Jpeg(int w, int h, space_t space, int orientation = 0, bool big_endian = false, uint16_t exif_type = 3,
           bool arithmetic = false)
{
    return support::JpegFile({.width = w,
                              .height = h,
                              .space = space,
                              .subsample = false,
                              .arithmetic = arithmetic,
                              .app1 = orientation ? support::ExifBlock(orientation, big_endian, exif_type) : Bytes{},
                              .pixel = [w, h](int x, int y) { return Quadrants(x, y, w, h); }});
}

// ImageMagick's sRGB pixels of the file, turned as its Exif tag says.
std::vector<uint32_t> Magick(const std::string& file, int* w, int* h)
{
    const std::string cmd = "/usr/bin/convert '" + file +
                            "' -auto-orient -colorspace sRGB -depth 8 -format '%w %h' "
                            "-write info:" +
                            file + ".size rgb:" + file + ".rgb 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    FILE* f = std::fopen((file + ".size").c_str(), "r");
    if (!f || std::fscanf(f, "%d %d", w, h) != 2) {
        if (f) std::fclose(f);
        return {};
    }
    std::fclose(f);
    std::vector<uint32_t> got;
    f = std::fopen((file + ".rgb").c_str(), "rb");
    uint8_t c[3];
    while (f && std::fread(c, 1, 3, f) == 3) got.push_back(Rgb(c[0], c[1], c[2]));
    if (f) std::fclose(f);
    return got;
}

class JpegKinds : public InTempDir {};

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what)
{
    for (int sh = 0; sh < 24; sh += 8) ASSERT_NEAR(int(got >> sh & 0xFF), int(want >> sh & 0xFF), tolerance) << what;
}

TEST_F(JpegKinds, ColourSpacesAndOrientationsDecodeAsImageMagickShowsThem)
{
#ifdef _WIN32
    GTEST_SKIP() << "ImageMagick, the reference, is a Linux program";
#else
    ASSERT_EQ(access("/usr/bin/convert", X_OK), 0) << "ImageMagick's convert (a build package) is needed";
#endif
    struct case_t {
        const char* what;
        space_t space;
        int orientation;  // 0: no Exif marker
        bool big_endian;
        uint16_t exif_type = 3;  // the TIFF type the orientation is stored as (SHORT)
        bool arithmetic = false;
    };
    const case_t cases[] = {
        {"RGB", space_t::rgb, 0, false},
        {"CMYK (Adobe, inverted)", space_t::cmyk, 0, false},
        {"YCCK (Adobe, inverted)", space_t::ycck, 0, false},
        {"orientation 1", space_t::rgb, 1, false},
        {"orientation 2: mirrored", space_t::rgb, 2, false},
        {"orientation 3: half turn", space_t::rgb, 3, true},
        {"orientation 4: upside down mirror", space_t::rgb, 4, false},
        {"orientation 5: transposed", space_t::rgb, 5, true},
        {"orientation 6: phone held upright", space_t::rgb, 6, false},
        {"orientation 6, big-endian Exif", space_t::rgb, 6, true},
        {"orientation 7: transverse", space_t::rgb, 7, false},
        {"orientation 8: quarter turn left", space_t::rgb, 8, true},
        {"CMYK turned: orientation 6", space_t::cmyk, 6, false},
        // Writers store the orientation in other integer types too.
        {"orientation 6 as a LONG", space_t::rgb, 6, false, 4},
        {"orientation 8 as a big-endian LONG", space_t::rgb, 8, true, 4},
        {"orientation 3 as a BYTE", space_t::rgb, 3, false, 1},
        {"orientation 5 as a signed SHORT, big-endian", space_t::rgb, 5, true, 8},
        {"arithmetic-coded", space_t::rgb, 0, false, 3, true},
    };
    const int w = 32, h = 16;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        Write("k.jpg", Jpeg(w, h, c.space, c.orientation, c.big_endian, c.exif_type, c.arithmetic));
        int32_t gw = 0, gh = 0;
        uint32_t* px = LoadJPG("k.jpg", &gw, &gh);
        ASSERT_NE(px, nullptr) << ImageProblem();
        const bool swap = c.orientation >= 5;
        ASSERT_EQ(gw, swap ? h : w);
        ASSERT_EQ(gh, swap ? w : h);
        int mw = 0, mh = 0;
        const std::vector<uint32_t> magick = Magick("k.jpg", &mw, &mh);
        ASSERT_EQ(mw, gw);
        ASSERT_EQ(mh, gh);
        ASSERT_EQ(magick.size(), size_t(gw) * size_t(gh));
        // Where the stored picture's top-left quadrant (red) ends up.
        const int o = c.orientation;
        const bool red_right = o == 2 || o == 3 || o == 6 || o == 7;
        const bool red_bottom = o == 3 || o == 4 || o == 7 || o == 8;
        const int qx = red_right ? gw * 3 / 4 : gw / 4, qy = red_bottom ? gh * 3 / 4 : gh / 4;
        ExpectNear(px[qy * gw + qx], Rgb(220, 30, 30), 6, "red quadrant");
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
                ExpectNear(px[y * gw + x], magick[size_t(y) * size_t(gw) + size_t(x)], 1,
                           "ImageMagick differs at " + std::to_string(x) + "," + std::to_string(y));
        StackheapFree(px);
    }
}

// JPEGs of the kinds the decoder does not read exist and say what they are,
// never "not found": their frame header names them (its process, its
// precision), read before anything is decoded.
TEST_F(JpegKinds, KindsTheDecoderDoesNotReadAreRefusedByName)
{
    const Bytes good = Jpeg(16, 16, space_t::rgb);
    const std::size_t frame = support::JpegFrameAt(good);
    ASSERT_GT(frame, 0u);
    auto with = [&](uint8_t process, uint8_t precision) {
        Bytes b = good;
        b[frame + 1] = process;  // SOFn
        b[frame + 4] = precision;
        return b;
    };
    struct case_t {
        const char* what;
        Bytes file;
        const char* problem;
    };
    const case_t cases[] = {
        {"12-bit, extended", with(0xC1, 12), "12-bit JPEG (only 8-bit JPEGs load)"},
        {"16-bit lossless", with(0xC3, 16), "lossless JPEG (not supported)"},
        {"lossless", with(0xC3, 8), "lossless JPEG (not supported)"},
        {"hierarchical", with(0xC5, 8), "hierarchical JPEG (not supported)"},
        {"arithmetic lossless", with(0xCB, 8), "lossless JPEG (not supported)"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        Write("kind.jpg", c.file);
        testing::internal::CaptureStderr();  // libjpeg's own message
        EXPECT_EQ(LoadJPG("kind.jpg", nullptr, nullptr), nullptr);
        EXPECT_STREQ(ImageProblem(), c.problem);
        EXPECT_EQ(LoadBitmap32("kind.jpg").pixels, nullptr);
        EXPECT_STREQ(ImageProblem(), c.problem);
        testing::internal::GetCapturedStderr();
    }
}

// Names and contents that disagree: the content decides, and the kinds of
// failure are told apart.
TEST_F(JpegKinds, MisnamedPicturesLoadAsWhatTheyAreAndFailuresSayWhy)
{
    Write("photo.bmp", Jpeg(8, 4, space_t::rgb));
    Bytes bmp{'B', 'M'};
    {
        // A 2 x 1 24-bit BMP.
        Bytes f(54 + 8, 0);
        f[0] = 'B';
        f[1] = 'M';
        f[10] = 54;
        f[14] = 40;
        f[18] = 2;
        f[22] = 1;
        f[26] = 1;
        f[28] = 24;
        f[54] = 0x10;  // blue of the first pixel
        bmp = f;
    }
    Write("logo.jpg", bmp);
    Write("noise.jpg", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    Bytes cut = Jpeg(16, 16, space_t::rgb);
    cut.resize(cut.size() / 2);
    Write("cut.jpg", cut);

    EXPECT_EQ(ImageKindByName("a.BMP"), IMAGE_BMP);
    EXPECT_EQ(ImageKindByName("a.jpeg"), IMAGE_JPEG);
    EXPECT_EQ(ImageKindByName("a.png"), IMAGE_UNKNOWN);
    EXPECT_EQ(ImageKindByContent("photo.bmp"), IMAGE_JPEG);
    EXPECT_EQ(ImageKindByContent("logo.jpg"), IMAGE_BMP);
    EXPECT_EQ(ImageKindByContent("noise.jpg"), IMAGE_UNKNOWN);
    EXPECT_EQ(ImageKindByContent("gone.jpg"), IMAGE_MISSING);

    struct case_t {
        const char* file;
        image_kind_t named;
        int width;            // 0: refused
        const char* problem;  // for a refusal: how it starts
        const char* warning;  // PictureNameProblem
    };
    const case_t cases[] = {
        {"photo.bmp", IMAGE_BMP, 8, "", "a JPEG file named as a BMP (it loads, but rename it)"},
        {"logo.jpg", IMAGE_JPEG, 2, "", "a BMP file named as a JPEG (it loads, but rename it)"},
        {"noise.jpg", IMAGE_JPEG, 0, "not a picture (neither BMP nor JPEG)", nullptr},
        {"cut.jpg", IMAGE_JPEG, 0, "damaged JPEG: ", nullptr},
        {"gone.jpg", IMAGE_JPEG, 0, "not found", nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStderr();  // libjpeg's own message
        const bitmap_t b = LoadPicture(c.file, c.named);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.pixels != nullptr, c.width != 0);
        EXPECT_EQ(std::string(ImageProblem()).rfind(c.problem, 0), 0u) << ImageProblem();
        const char* warning = PictureNameProblem(c.file);
        EXPECT_STREQ(warning ? warning : "(none)", c.warning ? c.warning : "(none)");
        StackheapFree(b.pixels);
    }
    const bitmap_t logo = LoadBitmap32("logo.jpg");
    ASSERT_NE(logo.pixels, nullptr);
    EXPECT_EQ(logo.pixels[0], 0x10u);
    StackheapFree(logo.pixels);
}

}  // namespace
