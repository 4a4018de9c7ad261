// TrueType text output: font selection, drawing modes, wrapping, underline,
// Latin-1 codes and the glyph cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mag/aua_markup.h"
#include "mag/text.h"
#include "tests/mag/text_fonts.h"
#include "tests/mag/tiny_font.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int W = 320, H = 120;

std::vector<std::string> aua_errors;
void CatchAuaError(const char* message, int) { aua_errors.push_back(message); }

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.made());
        testfonts::InstallVerdana();
        aua_errors.clear();
        AuaSetErrorHook(CatchAuaError);
        ASSERT_EQ(InitTextEngine(), 1);
        text_state = text_state_t{};
        frame.assign(size_t(W) * H, 0);
        InitFont(frame.data(), W, H);
        ASSERT_EQ(SetFont("verdana", 0, 0), 1);
    }
    void TearDown() override
    {
        CloseTextEngine();
        AuaSetErrorHook(nullptr);
    }
    uint32_t At(int x, int y) const { return frame[size_t(y) * W + x]; }
    // Rows [y0, y1) that hold any pixel different from `bg`.
    bool RowsTouched(int y0, int y1, uint32_t bg, int x0 = 0, int x1 = W) const
    {
        for (int y = std::max(y0, 0); y < std::min(y1, H); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, W); x++)
                if ((At(x, y) & 0xffffff) != bg) return true;
        return false;
    }

    support::temp_folder_t dir{"vusk-mag", true};
    std::vector<uint32_t> frame;
};

TEST_F(Text, SetFontComposesStyleFileNames)
{
    struct Case {
        int bold, italic;
        const char* file;
    } cases[] = {{0, 0, "verdana.TTF"}, {1, 0, "verdanaB.TTF"}, {0, 1, "verdanaI.TTF"}, {1, 1, "verdanaZ.TTF"}};
    std::set<int> fonts;
    for (const Case& c : cases) {
        ASSERT_EQ(SetFont("verdana", c.bold, c.italic), 1) << c.file;
        EXPECT_STREQ(text_state.fontfile, c.file);
        EXPECT_STREQ(text_state.family, "verdana");
        fonts.insert(text_state.font);
    }
    EXPECT_EQ(fonts.size(), 4u);  // four files, four table entries
    // A second request reuses the entry; the style flags are the caller's.
    ASSERT_EQ(SetFont("VERDANA", 1, 0), 1);
    EXPECT_EQ(text_state.font, 1);
    EXPECT_EQ(text_state.bold, 0);
    EXPECT_TRUE(aua_errors.empty());
    // The name is cut to the state's field, as the file opened is.
    EXPECT_EQ(FontFileName(std::string(130, 'f'), 1, 0), std::string(TEXT_NAME - 1, 'f'));
    EXPECT_EQ(FontFileName(std::string(TEXT_NAME - 4, 'f'), 1, 1), std::string(TEXT_NAME - 4, 'f') + "Z.T");
}

TEST_F(Text, FontFilesAreFoundIgnoringCase)
{
    testfonts::InstallFont("DejaVuSerif.ttf", "georgia.ttf");  // asked for as georgia.TTF
    EXPECT_EQ(SetFont("Georgia", 0, 0), 1);
    EXPECT_GT(TextWidth("Serif"), 0);
}

TEST_F(Text, MissingFontFails)
{
    int before = text_state.font;
    EXPECT_EQ(SetFont("nosuch", 1, 0), 0);
    ASSERT_EQ(aua_errors.size(), 1u);
    EXPECT_EQ(aua_errors[0],
              "can't load font 'nosuch' (bold=1, italic=0, file='nosuchB.TTF')! Could not load font: no such file");
    EXPECT_EQ(text_state.font, before);
}

TEST_F(Text, EleventhFontFileIsRefused)
{
    // verdana.TTF is open; nine more families make ten, the eleventh fails.
    for (int i = 1; i <= 10; i++) testfonts::InstallFont("DejaVuSans.ttf", "f" + std::to_string(i) + ".TTF");
    for (int i = 1; i <= 9; i++) ASSERT_EQ(SetFont("f" + std::to_string(i), 0, 0), 1) << i;
    EXPECT_TRUE(aua_errors.empty());
    EXPECT_EQ(SetFont("f10", 0, 0), 0);
    ASSERT_EQ(aua_errors.size(), 1u);
    EXPECT_EQ(aua_errors[0], "Too many fonts loaded!");
    EXPECT_EQ(SetFont("f3", 0, 0), 1);  // the open ones still work
}

TEST_F(Text, WhiteAddsCoverageOtherColoursBlend)
{
    // Coverage of each pixel: white on black adds it to 0.
    SetFontSize(24);
    Gotoxy(10, 40);
    Write("Ag");
    std::vector<uint32_t> coverage = frame;
    std::set<uint32_t> levels;
    for (uint32_t p : coverage) {
        levels.insert(p & 0xff);
        EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);
    }
    EXPECT_EQ(levels, (std::set<uint32_t>{0, 64, 128, 192, 255}));

    struct Case {
        int r, g, b;
        uint32_t bg;
    } cases[] = {{255, 255, 255, 0xc0c0c0}, {255, 255, 255, 0x204060}, {255, 0, 0, 0x404040}, {10, 200, 90, 0xf0f0f0}};
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), c.bg);
        SetFontColor(c.r, c.g, c.b);
        Gotoxy(10, 40);
        Write("Ag");
        bool white = c.r == 255 && c.g == 255 && c.b == 255;
        for (size_t i = 0; i < frame.size(); i++) {
            uint32_t a = coverage[i] & 0xff, want = 0;
            int comp[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; k++) {
                uint32_t ch = (c.bg >> (16 - 8 * k)) & 0xff;
                uint32_t v = white ? std::min<uint32_t>(ch + a, 255) : (ch * (255 - a) + uint32_t(comp[k]) * a) >> 8;
                want |= v << (16 - 8 * k);
            }
            // Outside the glyph boxes nothing changes; coverage 0 inside them
            // blends to the same as outside or one level darker.
            if (!white && a == 0 && (frame[i] & 0xffffff) == (c.bg & 0xffffff)) continue;
            ASSERT_EQ(frame[i] & 0xffffff, want) << "pixel " << i << " colour " << c.r << "," << c.g << "," << c.b;
        }
    }
    // White over a light background saturates where the glyph lies.
    std::fill(frame.begin(), frame.end(), 0xc0c0c0);
    SetFontColor(255, 255, 255);
    Gotoxy(10, 40);
    Write("Ag");
    EXPECT_NE(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return (p & 0xffffff) == 0xffffff; }), 0);
}

TEST_F(Text, WriteWrapsWordsAtTheRightEdge)
{
    text_state.left = 10;
    text_state.right = 110;
    SetFontSize(10);
    int word = TextWidth("word");
    int space = TextWidth(" ");
    Gotoxy(0, 20);
    Write("word word word word word");
    // As many words as fit stay on the first line; the pen ends after the last.
    int per_line = 0;
    for (int x = 0; 10 + x + word <= 110; x += word + space) per_line++;
    int lines = (5 + per_line - 1) / per_line;
    EXPECT_EQ(text_state.y, 20 + (lines - 1) * 15);
    int last_on_line = 5 - (lines - 1) * per_line;
    EXPECT_EQ(text_state.x, last_on_line * word + (last_on_line - 1) * space);

    // A word wider than the area goes to a line of its own and runs past it.
    std::fill(frame.begin(), frame.end(), 0);
    Gotoxy(0, 20);
    Write("a WWWWWWWWWWWWWWWWWW b");
    EXPECT_EQ(text_state.y, 20 + 2 * 15);
    EXPECT_TRUE(RowsTouched(35 - 12, 35 + 3, 0, 111, W));  // line 2 beyond the right edge
    EXPECT_FALSE(RowsTouched(0, 20 - 12, 0));

    // Line breaks in the text start new lines.
    Gotoxy(0, 20);
    Write("one\ntwo\r\nthree");
    EXPECT_EQ(text_state.y, 20 + 3 * 15);  // CR and LF each start a line
    NewLine();
    EXPECT_EQ(text_state.x, 0);
    EXPECT_EQ(text_state.y, 20 + 4 * 15);
}

TEST_F(Text, UnderlineLeavesGapsUnderSpaces)
{
    SetFontSize(12);
    SetFontColor(200, 100, 50);
    text_state.underline = 1;
    Gotoxy(10, 30);
    Write("ab cd");
    int ab = TextWidth("ab"), sp = TextWidth(" "), cd = TextWidth("cd");
    const uint32_t line = 0xc86432;
    int row = 32;
    for (int x = 10; x < 10 + ab; x++) EXPECT_EQ(At(x, row), line) << x;
    for (int x = 10 + ab; x < 10 + ab + sp; x++) EXPECT_NE(At(x, row), line) << x;
    for (int x = 10 + ab + sp; x < 10 + ab + sp + cd; x++) EXPECT_EQ(At(x, row), line) << x;
    EXPECT_NE(At(10 + ab + sp + cd, row), line);
}

TEST_F(Text, HighCodesDrawLatin1Glyphs)
{
    SetFontSize(20);
    // U+00E9 is "e" with an acute accent: as wide as "e", with ink above it.
    EXPECT_EQ(TextWidth("\xe9"), TextWidth("e"));
    auto top_row = [&](const char* s) {
        std::fill(frame.begin(), frame.end(), 0);
        Gotoxy(10, 60);
        Write(s);
        for (int y = 0; y < H; y++)
            if (RowsTouched(y, y + 1, 0)) return y;
        return H;
    };
    int e = top_row("e"), e_acute = top_row("\xe9"), a_ring = top_row("\xc5"), a = top_row("A");
    EXPECT_LT(e_acute, e - 3);
    EXPECT_LT(a_ring, a - 3);
    EXPECT_NE(TextWidth("\xdf"), 0);  // sharp s
}

TEST_F(Text, DrawTextClipsToTheBuffer)
{
    SetFontSize(30);
    // Pens left of, above and below the buffer draw only what overlaps it.
    for (auto [x, y] : {std::pair{-15, 20}, {W - 5, 40}, {40, 5}, {40, H + 10}, {-1000, -1000}}) {
        int end = DrawText(frame.data(), "Wq", x, y, 30, 1, W, H, 255, 0, 0, text_state.font, text_state.fontfile);
        EXPECT_EQ(end, x + TextWidth("Wq"));
    }
}

TEST_F(Text, GlyphCacheReplacesWithoutLeaking)
{
    // More glyphs than slots (every printable Latin-1 character at 40
    // sizes), and glyphs whose pixels pass the cache's bytes: either way it
    // replaces, within its bounds, and every used slot keeps one reference.
    std::string printable;
    for (int c = 33; c < 256; c++)
        if (c < 127 || c > 160) printable += char(c);
    struct {
        const char* what;
        int first_size, last_size;
        std::string text;
    } cases[] = {
        {"slots", 6, 45, printable},
        {"bytes", 150, 170, "abcdefghijklmnopqrst"},
    };
    constexpr int64_t big_glyph = int64_t{1} << 20;  // the bytes may pass by the newest glyph
    for (const auto& c : cases) {
        int requested = 0;
        for (int size = c.first_size; size <= c.last_size; size++) {
            SetFontSize(size);
            TextWidth(c.text);
            requested += int(c.text.size());
            glyph_cache_stats_t st = GlyphCacheStats();
            ASSERT_LE(st.used, GLYPH_SLOTS) << c.what << " " << size;
            ASSERT_LE(st.pixel_bytes, GLYPH_CACHE_BYTES + big_glyph) << c.what << " " << size;
            ASSERT_EQ(st.with_pixels, st.used) << c.what << " " << size;
            ASSERT_EQ(st.references, st.used) << c.what << " " << size;  // every used slot has exactly one reference
            ASSERT_EQ(st.stale_references, 0) << c.what << " " << size;
        }
        EXPECT_LT(GlyphCacheStats().used, requested) << c.what;  // it did replace
    }
    // Glyphs pushed out are rendered again with the same metrics.
    SetFontSize(6);
    int before = TextWidth("abcdefghijklmnopqrst");
    SetFontSize(40);
    Write("abcdefghijklmnopqrst");
    SetFontSize(6);
    EXPECT_EQ(TextWidth("abcdefghijklmnopqrst"), before);

    EmptyGlyphCache();
    EXPECT_EQ(GlyphCacheStats().used, 0);
    EXPECT_EQ(TextWidth("abcdefghijklmnopqrst"), before);  // the fonts stay open
    CloseTextEngine();
    glyph_cache_stats_t st = GlyphCacheStats();
    EXPECT_EQ(st.used, 0);
    EXPECT_EQ(st.references, 0);
    ASSERT_EQ(InitTextEngine(), 1);  // for TearDown
}

TEST_F(Text, WriteReportsTheBoxItCovered)
{
    static int box[4];
    SetWriteBoxHook([](int x1, int y1, int x2, int y2) { box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2; });
    SetFontSize(12);
    Gotoxy(15, 40);
    Write("link ");
    SetWriteBoxHook(nullptr);
    EXPECT_EQ(box[0], 15);
    EXPECT_EQ(box[1], 40 - 12);
    EXPECT_EQ(box[2], 15 + TextWidth("link "));
    EXPECT_EQ(box[3], 45);
}

}  // namespace

#include <cstring>
#include <fstream>

#include "data/archive.h"
#include "data/stackheap.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/builders.h"

namespace {

// Sizes come from article tags: absurd ones must fail cleanly, never crash.
TEST_F(Text, AbsurdSizesFailCleanly)
{
    HeadlessEnable();
    PlatformInit();
    for (int size : {0, -12, 3000, 1 << 20}) {
        HeadlessReset();
        SetFontSize(size);
        Gotoxy(10, 60);
        Write("Ag");
        int width = TextWidth("Ag");
        EXPECT_GE(width, 0) << size;
        if (size == 3000) {
            EXPECT_GT(width, 0);  // big but sane: drawn, clipped
        }
        std::vector<aua_error_t> errors;
        AuaTakeErrors(&errors);
        for (const aua_error_t& e : errors) {
            EXPECT_EQ(e.kind, AUA_ENGINE) << size << ": " << e.box;
            EXPECT_EQ(e.box.rfind("TTF ERROR: ", 0), 0u) << size << ": " << e.box;
            if (size == 3000) ADD_FAILURE() << e.box;
        }
        EXPECT_TRUE(HeadlessMessageBoxes().empty());  // recorded, never shown
    }
    SetFontSize(10);
    EXPECT_GT(TextWidth("Ag"), 0);
}

// ---- font files: failures, the archive, variable fonts ----------------------

// A bitmap font in BDF, the kind FreeType opens without outlines.
const char* kBdf =
    "STARTFONT 2.1\nFONT -misc-pixel-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
    "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\n"
    "DWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";

TEST_F(Text, EveryFontFailureNamesTheFileAndTheReasonOnce)
{
    testfonts::InstallFont("DejaVuSerif.ttf", "serif.TTF");
    std::ofstream("pixel.TTF") << kBdf;
    std::ofstream("junk.TTF") << "this is not a font at all, only some words";
    support::WriteFile("mac.TTF", tinyfont::Font(false, false));
    struct case_t {
        const char* family;
        int bold, italic;
        const char* message;
    };
    const case_t cases[] = {
        {"gone", 0, 0, "can't load font 'gone' (bold=0, italic=0, file='gone.TTF')! Could not load font: no such file"},
        {"serif", 0, 1,
         "can't load font 'serif' (bold=0, italic=1, file='serifI.TTF')! Could not load font: the family 'serif' "
         "has no italic style: serifI.TTF is missing (serif.TTF is there)"},
        {"junk", 0, 0,
         "can't load font 'junk' (bold=0, italic=0, file='junk.TTF')! Could not load font: not a font file"},
        {"pixel", 0, 0,
         "can't load font 'pixel' (bold=0, italic=0, file='pixel.TTF')! Could not load font: bitmap-only font (no "
         "outlines to scale)"},
        {"mac", 0, 0, "can't load font 'mac' (bold=0, italic=0, file='mac.TTF')! Font doesn't contain unicode table"},
    };
    const size_t boxes = HeadlessMessageBoxes().size();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.family);
        aua_errors.clear();
        const int before = text_state.font;
        EXPECT_EQ(SetFont(c.family, c.bold, c.italic), 0);
        EXPECT_EQ(SetFont(c.family, c.bold, c.italic), 0);  // not reported again
        ASSERT_EQ(aua_errors.size(), 1u);
        EXPECT_EQ(aua_errors[0], c.message);
        EXPECT_EQ(text_state.font, before);
    }
    EXPECT_EQ(HeadlessMessageBoxes().size(), boxes);  // no engine box besides
    // The check lint makes for each style a family is used in.
    EXPECT_STREQ(MissingFontStyle("serif", 1, 1),
                 "the family 'serif' has no bold italic style: serifZ.TTF is missing (serif.TTF is there)");
    EXPECT_EQ(MissingFontStyle("serif", 0, 0), nullptr);
    EXPECT_EQ(MissingFontStyle("verdana", 1, 1), nullptr);
    EXPECT_EQ(MissingFontStyle("gone", 1, 0), nullptr);  // no family at all: the file is missing, not a style
    // A file mended after its failure opens at the next request.
    testfonts::InstallFont("DejaVuSans.ttf", "gone.TTF");
    EXPECT_EQ(SetFont("gone", 0, 0), 1);
}

TEST_F(Text, FontsArePackedInTheArchiveAndLooseFilesWin)
{
    // An archive with the tiny font stored and packed; a loose copy of one
    // name in DejaVu, wider, wins over its member.
    const std::vector<uint8_t> tiny = tinyfont::Font(false);
    const std::vector<uint8_t> file =
        support::ArchiveFile({support::StoredMember("tinyStored.TTF", tiny),
                              support::PackedMember("tinyPacked.ttf", tiny), support::StoredMember("loose.TTF", tiny)});
    support::WriteFile("test.dat", file);
    testfonts::InstallFont("DejaVuSans.ttf", "loose.TTF");
    ASSERT_EQ(pfsetarchive("test.dat"), 1);

    SetFontSize(30);  // 40 px to the em: the bar's advance of 400 units is 16 px
    for (const char* family : {"tinyStored", "TINYPACKED"}) {
        SCOPED_TRACE(family);
        ASSERT_EQ(SetFont(family, 0, 0), 1) << (aua_errors.empty() ? "" : aua_errors[0]);
        EXPECT_EQ(TextWidth("I"), 16);
    }
    ASSERT_EQ(SetFont("loose", 0, 0), 1);
    EXPECT_NE(TextWidth("I"), 16);  // DejaVu's I, not the bar
    EXPECT_TRUE(aua_errors.empty());
    CloseTextEngine();  // closes the members' handles
    pfsetarchive("no-archive.dat");
    ASSERT_EQ(InitTextEngine(), 1);
}

// Ink columns of the glyph 'I' drawn at the given style from the one
// variable font file under all four names.
struct ink_t {
    int left_bottom, right_bottom, left_top, right_top, advance;
};

TEST_F(Text, VariableFontsTakeTheNamedInstanceOfTheStyle)
{
    for (const char* name : {"vf.TTF", "vfB.TTF", "vfI.TTF", "vfZ.TTF"}) support::WriteFile(name, tinyfont::Font(true));
    auto ink = [&](int bold, int italic) {
        std::fill(frame.begin(), frame.end(), 0u);
        EXPECT_EQ(SetFont("vf", bold, italic), 1);
        SetFontSize(60);  // 80 px to the em
        Gotoxy(20, 100);
        Write("I");
        ink_t r{W, -1, W, -1, TextWidth("I")};
        for (int x = 0; x < W; x++) {
            if (At(x, 98) & 0xff) r.left_bottom = std::min(r.left_bottom, x), r.right_bottom = x;
            if (At(x, 100 - 52) & 0xff) r.left_top = std::min(r.left_top, x), r.right_top = x;
        }
        return r;
    };
    const ink_t regular = ink(0, 0), bold = ink(1, 0), italic = ink(0, 1), both = ink(1, 1);
    EXPECT_TRUE(aua_errors.empty());
    // Regular: the bar of 200 units, 16 px, upright.
    EXPECT_NEAR(regular.right_bottom - regular.left_bottom, 16, 1);
    EXPECT_EQ(regular.left_top, regular.left_bottom);
    // Bold (weight 700 of 400..900: 0.6 of the way): 120 units, ~10 px wider.
    EXPECT_NEAR((bold.right_bottom - bold.left_bottom) - (regular.right_bottom - regular.left_bottom), 10, 2);
    EXPECT_NEAR(bold.advance - regular.advance, 10, 1);
    EXPECT_EQ(bold.left_top, bold.left_bottom);
    // Italic: the top leans right, the bottom stays.
    EXPECT_NEAR(italic.left_bottom, regular.left_bottom, 1);
    EXPECT_GT(italic.left_top, regular.left_top + 10);
    EXPECT_EQ(italic.advance, regular.advance);
    // Bold italic: both.
    EXPECT_GT(both.right_bottom, regular.right_bottom + 7);
    EXPECT_GT(both.left_top, regular.left_top + 10);
}

}  // namespace
