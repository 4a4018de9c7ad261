// Texture table: lookups, loading by file name, reference counts, backups,
// registered buffers, the screen-environment table and FreeEngine's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <string>
#include <vector>

#include "data/stackheap.h"

#include "engine3d/textures.h"
#include "fixtures.h"
#include "raster/raster.h"

using namespace fx;

namespace {

class TextureTest : public EngineTest {};

TEST_F(TextureTest, ReservedSlotsAfterInit)
{
    EXPECT_EQ(texture_count, 3);
    EXPECT_EQ(textures[TEX_STANDARD].width, 128);  // no standard.bmp here
    EXPECT_EQ(textures[TEX_STANDARD].pixels[5 * 128 + 3], 3u * 2 + 5u * 512);
    EXPECT_STREQ(textures[TEX_ENV].name, "$env$");
    EXPECT_STREQ(textures[TEX_SHADOW].name, "$shadow$");
    EXPECT_EQ(textures[TEX_SHADOW].width, 512);
    EXPECT_EQ(textures[TEX_ENV].refs, RESERVED_REFS);
    EXPECT_EQ(raster_zbuffer, zbuffer);
    EXPECT_NE(zs_mask, nullptr);
    EXPECT_EQ(raster_viewport.focal, 320.0f);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
}

TEST_F(TextureTest, FindAndLoadByName)
{
    WriteSolidBmp("standard.bmp", 8, 8, 0x112233);
    WriteSolidBmp("A.B.bmp", 8, 8, 0x445566);
    WriteSolidBmp("up.BMP", 4, 4, 0x1);

    // "standard" is not slot 0's name: the file is loaded again into a new slot.
    EXPECT_EQ(FindTexture("standard"), 0);
    EXPECT_EQ(FindTexture(""), 0);
    int s = LoadTexture("standard.bmp");
    EXPECT_EQ(s, 3);
    EXPECT_STREQ(textures[s].name, "standard");
    // The dotted name: file A.B.bmp, stored as "A", not found as "A.B".
    int a = LoadTexture("A.B.bmp");
    EXPECT_GT(a, s);
    EXPECT_STREQ(textures[a].name, "A");
    EXPECT_EQ(FindTexture("A.B"), 0);
    EXPECT_EQ(FindTexture("A"), a);
    // Failures: no extension, unknown extension, missing file (all three names tried).
    int before = texture_count;
    EXPECT_EQ(LoadTexture("standard"), 0);
    EXPECT_EQ(LoadTexture("standard.png"), 0);
    EXPECT_EQ(LoadTexture("missing.bmp"), 0);
    EXPECT_EQ(LoadTexture("missing.bmp"), 0);
    EXPECT_EQ(texture_count, before);
    EXPECT_GT(LoadTexture("up.jpg"), 0);  // falls back to up.BMP
}

TEST_F(TextureTest, EmptyAndMissingNamesAreNotLookedUpAgain)
{
    // A file that happens to be called ".bmp" is not what a face without a
    // texture means: it keeps the standard texture.
    WriteSolidBmp(".bmp", 4, 4, 0x10);
    EXPECT_EQ(LoadTexture(".bmp"), 0);
    EXPECT_EQ(LoadTexture8(".bmp"), 0);
    // A name that failed is not looked for again until the next InitEngine,
    // for each loader on its own.
    EXPECT_EQ(LoadTexture("late.bmp"), 0);
    WriteSolidBmp("late.bmp", 4, 4, 0x20);
    EXPECT_EQ(LoadTexture("late.bmp"), 0);
    EXPECT_GT(LoadTexture8("late.bmp"), 0);
    FreeEngine();
    ASSERT_EQ(InitEngine(640, 480), 1);
    EXPECT_GT(LoadTexture("late.bmp"), 0);
    EXPECT_EQ(texture_count, 4);  // nothing for ".bmp"
}

// The rasteriser addresses a texture through power-of-two masks: a picture of
// other sides is scaled to the next power of two (from 4), one too large
// for the engine refused by its header.
TEST_F(TextureTest, PicturesWhoseSidesAreNotPowersOfTwoAreScaledToThem)
{
    struct case_t {
        const char* what;
        int w, h;
        int want_w, want_h;  // 0: refused
        const char* problem = "";
    };
    const case_t cases[] = {
        {"220 x 193", 220, 193, 256, 256},
        {"a side of 127", 127, 128, 128, 128},
        {"one pixel wide", 1, 64, 4, 64},
        {"powers of two already", 4096, 4, 4096, 4},
        {"wider than the engine's largest", 5000, 8, 0, 0, "5000 x 8: a texture is at most 4096 x 4096"},
    };
    int n = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "t" + std::to_string(n++) + ".bmp";
        WriteSolidBmp(file, c.w, c.h, 0x2468AC);
        const int t = LoadTexture(file.c_str());
        EXPECT_STREQ(TextureProblem(file.c_str()), c.problem);
        if (!c.want_w) {
            EXPECT_EQ(t, 0);
            continue;
        }
        ASSERT_GT(t, 0);
        const texture_t& s = textures[t];
        EXPECT_EQ(s.width, c.want_w);
        EXPECT_EQ(s.height, c.want_h);
        EXPECT_EQ(s.source_width, c.w);
        EXPECT_EQ(s.source_height, c.h);
        EXPECT_EQ(TexReach(s.width, s.height), s.width * s.height);  // addressed whole
        const int64_t n_texels = int64_t(s.width) * s.height;
        EXPECT_EQ(std::count(s.pixels, s.pixels + n_texels, 0x2468ACu), n_texels);  // a flat picture stays flat
    }
    // Maps: 32-bit texels are scaled the same; palette indices are kept as they are.
    WriteSolidBmp("m32.bmp", 100, 60, 0x10);
    WriteFile("m8.bmp", Bmp8(100, 60, std::vector<uint8_t>(100 * 60, 7)));
    const int m32 = LoadTexture8("m32.bmp"), m8 = LoadTexture8("m8.bmp");
    ASSERT_GT(m32, 0);
    ASSERT_GT(m8, 0);
    EXPECT_EQ(textures[m32].width, 128);
    EXPECT_EQ(textures[m32].height, 64);
    EXPECT_EQ(textures[m8].width, 100);
    EXPECT_EQ(textures[m8].texel_bytes, 1);
}

// A name that did not load keeps why, for the one that reports it.
TEST_F(TextureTest, ANameThatDidNotLoadKeepsWhy)
{
    support::WriteFile("broken.bmp", std::vector<uint8_t>{'B', 'M', 1, 2});
    support::WriteFile("stand.JPG", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0});
    WriteSolidBmp("fine.bmp", 8, 8, 0x10);
    EXPECT_EQ(LoadTexture("broken.bmp"), 0);
    EXPECT_EQ(LoadTexture("absent.bmp"), 0);
    EXPECT_EQ(LoadTexture("stand.bmp"), 0);  // only its stand-in is there
    EXPECT_GT(LoadTexture("fine.bmp"), 0);
    EXPECT_STREQ(TextureProblem("broken.bmp"), "damaged BMP: header cut short");
    EXPECT_STREQ(TextureProblem("absent.bmp"), "not found");
    EXPECT_EQ(std::string(TextureProblem("stand.bmp")).rfind("stand.JPG: damaged JPEG: ", 0), 0u)
        << TextureProblem("stand.bmp");
    EXPECT_STREQ(TextureProblem("fine.bmp"), "");
    EXPECT_EQ(LoadTexture8("absent.bmp"), 0);
    FreeEngine();
    ASSERT_EQ(InitEngine(640, 480), 1);
    EXPECT_STREQ(TextureProblem("absent.bmp"), "");  // asked for again only after InitEngine
}

TEST_F(TextureTest, ReferenceCounts)
{
    WriteSolidBmp("t.bmp", 4, 4, 0x10);
    int t = LoadTexture("t.bmp");
    ASSERT_GT(t, 0);
    EXPECT_EQ(textures[t].refs, 0);
    AddTexRef(t);
    AddTexRef(0);
    ReleaseTexture(0);  // slot 0 is never touched
    EXPECT_EQ(textures[0].refs, RESERVED_REFS);
    EXPECT_NE(textures[0].pixels, nullptr);
    ReleaseTexture(t);  // refs 1 -> 0 frees it and empties the name
    EXPECT_EQ(textures[t].pixels, nullptr);
    EXPECT_STREQ(textures[t].name, "");
    int again = LoadTexture("t.bmp");
    EXPECT_EQ(again, t + 1);        // slots are never reused
    EXPECT_EQ(FindTexture(""), 0);  // and the emptied slot is not found by its empty name
}

TEST_F(TextureTest, BackupCopiesOnce)
{
    WriteSolidBmp("wall.bmp", 4, 4, 0xABCDEF);
    int w = LoadTexture("wall.bmp");
    uint32_t* b = BackupTexture("wall");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[15], 0xABCDEFu);
    EXPECT_EQ(FindTexture("wall@"), w + 1);
    textures[w].pixels[0] = 0;
    EXPECT_EQ(BackupTexture("wall"), b);  // made on first use only
    EXPECT_EQ(b[0], 0xABCDEFu);
}

// A name that fills the slot's name field: its backup name is cut to make
// room for the '@', and found again by that name instead of being copied
// anew on every use until the table is full.
TEST_F(TextureTest, BackupOfANameThatFillsTheFieldIsMadeOnce)
{
    const std::string name(sizeof(texture_t::name) - 1, 'w');
    WriteSolidBmp(name + ".bmp", 4, 4, 0x123456);
    const int w = LoadTexture((name + ".bmp").c_str());
    ASSERT_GT(w, 0);
    EXPECT_EQ(FindTexture(name.c_str()), w);
    uint32_t* b = BackupTexture(name.c_str());
    EXPECT_EQ(FindTexture((name.substr(0, name.size() - 1) + "@").c_str()), w + 1);
    EXPECT_EQ(BackupTexture(name.c_str()), b);
    EXPECT_EQ(texture_count, w + 2);
    EXPECT_EQ(b[0], 0x123456u);
}

TEST_F(TextureTest, EnvTable)
{
    EXPECT_EQ(env_table[128 * 256 + 128], 240 * 640 + 320);
    EXPECT_EQ(env_table[0 * 256 + 77], 0);  // row 0 divides by zero
    EXPECT_EQ(env_table[77 * 256 + 0], 0);  // so does column 0
    std::vector<uint32_t> frame(640 * 480, 0x00FF00);
    frame[240 * 640 + 320] = 0x123456;
    UpdateScreenEnv(frame.data());
    EXPECT_EQ(frame[0], 0u);
    EXPECT_EQ(textures[TEX_ENV].pixels[128 * 256 + 128], 0x123456u);
    EXPECT_EQ(textures[TEX_ENV].pixels[0], 0u);

    // Every texel is the pixel its entry names, on a frame of all different
    // pixels (rows of the table that repeat the one above are copied).
    for (std::size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u) | 1u;
    UpdateScreenEnv(frame.data());
    int wrong = 0;
    for (int k = 0; k < 256 * 256; k++) wrong += textures[TEX_ENV].pixels[k] != frame[env_table[k]];
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextureTest, FreeEngineReportsRegisteredBuffers)
{
    for (int i = 0; i < 2; i++) {
        auto* buf = static_cast<uint32_t*>(StackheapAlloc(16 * 16 * 4));
        buf[3] = 7;
        int idx = RegisterTexture(16, 16, buf);
        EXPECT_EQ(textures[idx].refs, REGISTERED_REFS);
        EXPECT_EQ(buf[3], 0u);
    }
    testing::internal::CaptureStdout();
    FreeEngine();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "- still textures in cache: {$3dbmp$[1000000] $3dbmp$[1000000] }\n");
    ASSERT_EQ(InitEngine(640, 480), 1);  // for TearDown
}

TEST_F(TextureTest, FullTable)
{
    while (texture_count < MAX_TEXTURES)
        ASSERT_GT(RegisterTexture(4, 4, static_cast<uint32_t*>(StackheapAlloc(64))), 0);
    auto* buf = static_cast<uint32_t*>(StackheapAlloc(64));
    EXPECT_EQ(RegisterTexture(4, 4, buf), 0);
    StackheapFree(buf);
    WriteSolidBmp("t.bmp", 4, 4, 0x10);
    EXPECT_EQ(LoadTexture("t.bmp"), 0);
}

}  // namespace
