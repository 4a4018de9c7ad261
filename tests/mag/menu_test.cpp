// The menu screen and the screen furniture: the box, the bar, the selection
// limits, the clock and the article list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "tests/mag/text_fonts.h"
#include "tests/support/temp_folder.h"

namespace {

// Mid grey, 128 in each channel, leaves room to go both up and down, so brightened and darkened
// edges both show.
constexpr uint32_t BG = 0x808080;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Each test gets a temporary folder, the test fonts, a running text engine and a grey frame of
// screen size. Tests draw into the frame and then probe its pixels.
class Menu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running. The fonts have to be
        // installed before the text engine starts.
        ASSERT_TRUE(dir.made());
        testfonts::InstallVerdana();
        ASSERT_EQ(InitTextEngine(), 1);
        frame.assign(size_t(_W) * _H, BG);
    }
    void TearDown() override
    {
        // TearDown also runs for tests that never loaded a clock font, so FreeClockFont has to
        // cope with none being loaded.
        CloseTextEngine();
        FreeClockFont();
    }
    // The top byte is masked off, so only the colour is compared. Coordinates are not checked and
    // must lie inside the frame.
    uint32_t At(int x, int y) const { return frame[size_t(y) * _W + x] & 0xffffff; }
    // The right and bottom edges are exclusive: x1 and y1 themselves are not looked at.
    bool Touched(int x0, int y0, int x1, int y1, uint32_t bg) const
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (At(x, y) != bg) return true;
        return false;
    }

    support::temp_folder_t dir{"vusk-mag", true};
    std::vector<uint32_t> frame;
};

// The last topic has the longest title and so sets the box width. Only "news" has articles, and
// its third has no "~" and so no right part.
const char* const kThreeTopics =
    "topic news News and rumours\n"
    "topic art Art\n"
    "topic misc A much longer topic title\n"
    "news n1 One~alpha\n"
    "news n2 Two~beta\n"
    "news n3 Three\n";

// With no text the box is just the padding of 20 on each side of (320, 240): columns 300 to 339,
// rows 220 to 259. A bevel two pixels wide surrounds it.
TEST_F(Menu, BoxWithoutTopicsIsFortyPixelsAroundTheCentre)
{
    LoadConfigText("!music main tune.xm\n");
    InitMenu();
    EXPECT_EQ(MenuTopicCount(), 0);
    EXPECT_EQ(MenuTopicWidth(), 0);
    DrawMenu(frame.data(), 0);
    // The box gives (128 + 20) / 2 = 74 for red. The bevels add to or subtract from 128: the top
    // +20, +30, +30, the left +30, +40, +50, the right -20, -20, -30, the bottom -30, -30, -40.
    // The samples at the corners fix which bevel owns them: the bottom one runs the full width,
    // and the right one starts at the top row.
    struct Case {
        int x, y;
        uint32_t want;
    } cases[] = {
        {300, 220, Rgb(74, 84, 94)},  // box: averaged with (20, 40, 60)
        {339, 259, Rgb(74, 84, 94)},  // no bar in an empty box
        {320, 240, Rgb(74, 84, 94)},
        {298, 218, Rgb(148, 158, 158)},  // top bevel, brightened
        {339, 219, Rgb(148, 158, 158)},
        {298, 259, Rgb(158, 168, 178)},  // left bevel
        {340, 218, Rgb(108, 108, 98)},   // right bevel, darkened
        {341, 259, Rgb(108, 108, 98)},
        {298, 260, Rgb(98, 98, 88)},  // bottom bevel
        {341, 261, Rgb(98, 98, 88)},
        {297, 240, BG},
        {342, 240, BG},
        {320, 217, BG},
        {320, 262, BG},
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.x, c.y), c.want) << c.x << "," << c.y;
    // With no topics neither key may move the selection off 0.
    EXPECT_EQ(MenuMoveSelection(0, VK_UP), 0);
    EXPECT_EQ(MenuMoveSelection(0, VK_DOWN), 0);
}

TEST_F(Menu, SelectionStopsAtTheEnds)
{
    LoadConfigText(kThreeTopics);
    InitMenu();
    ASSERT_EQ(MenuTopicCount(), 3);
    struct Case {
        int from, key, to;
    } cases[] = {{0, VK_UP, 0}, {0, VK_DOWN, 1}, {1, VK_DOWN, 2}, {2, VK_DOWN, 2}, {2, VK_UP, 1}, {1, VK_F1, 1}};
    // The selection does not wrap round at either end, and a key other than up or down returns it
    // unchanged.
    for (const Case& c : cases) EXPECT_EQ(MenuMoveSelection(c.from, c.key), c.to);
}

TEST_F(Menu, BarBrightensTheSelectedLineOnly)
{
    LoadConfigText(kThreeTopics);
    InitMenu();
    // TextWidth measures in the current text state, so the font and size are set before the menu's
    // width is compared with it. Nothing is drawn here, hence no target.
    InitFont(nullptr, _W, _H);
    SetFont("verdana", 0, 0);
    SetFontSize(10);
    EXPECT_EQ(MenuTopicWidth(), TextWidth("A much longer topic title"));
    int tw = MenuTopicWidth();
    // Three lines of 14 pixels are 42 high, so the text starts at 240 - 21 = 219 and the box, 20
    // higher, at 199. The bar spans the box's full width, padding included.
    int l = 320 - tw / 2 - 20, r = 320 + tw / 2 + 20, t = 240 - 42 / 2 - 20;

    DrawMenu(frame.data(), -1);  // no topic selected: no bar
    // This copy with no bar is the reference: the bar must equal it plus a fixed amount, title
    // pixels included.
    std::vector<uint32_t> plain = frame;
    for (int selected = 0; selected < 3; selected++) {
        // DrawMenu blends with what is already in the frame, so each round needs the plain
        // background again.
        std::fill(frame.begin(), frame.end(), BG);
        DrawMenu(frame.data(), selected);
        int y0 = t + 20 + 14 * selected, y1 = y0 + 14;
        for (int y = 0; y < _H; y++)
            for (int x = 0; x < _W; x++) {
                uint32_t p = plain[size_t(y) * _W + x] & 0xffffff;
                // Outside the bar the pixel must not change. Inside, the channels gain 60, 70 and
                // 80 and stop at 255: box colour (74, 84, 94) becomes (134, 154, 174).
                uint32_t want = p;
                if (x >= l && x < r && y >= y0 && y < y1)
                    want = Rgb(std::min<int>((p >> 16) + 60, 255), std::min<int>(((p >> 8) & 255) + 70, 255),
                               std::min<int>((p & 255) + 80, 255));
                // ASSERT ends the test at the first wrong pixel instead of reporting one failure
                // per pixel.
                ASSERT_EQ(At(x, y), want) << "selected " << selected << " at " << x << "," << y;
            }
    }
    // The titles are centred on their lines: ink on each line's band.
    for (int i = 0; i < 3; i++) {
        int base = 240 - 21 + 14 * i + 10;
        EXPECT_TRUE(Touched(l, base - 8, r, base, Rgb(74, 84, 94))) << i;
    }
}

TEST_F(Menu, ClockAtNineOhFive)
{
    // Ten 6 x 9 digits; each has its own colour and a marked first column.
    const int dw = 6, dh = 9;
    // The ten digits stand side by side in one strip of 60 x 9 pixels. Digit d has the colour (d +
    // 1) * 0x111111, and its first column is 1 higher, so a digit cut out one column off would
    // show.
    std::vector<uint32_t> strip(size_t(dw) * 10 * dh);
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw * 10; x++) strip[size_t(y) * dw * 10 + x] = (x / dw + 1) * 0x111111u + (x % dw == 0);
    testfonts::WriteBmp("_clkfont.bmp", strip, dw * 10, dh);
    ASSERT_EQ(LoadClockFont(), 1);

    // The hour and the minute are both padded to two digits, giving 0 9 0 5.
    HeadlessSetLocalTime(9, 5, 30);
    std::fill(frame.begin(), frame.end(), 0);
    DrawClock(frame.data(), 611, 427);
    auto digit_colour = [](int d) { return (d + 1) * 0x111111u; };
    // Digits start at 611, 618, 626 and 633: each is 6 wide with one empty column after it, and
    // one more separates hours from minutes.
    struct Column {
        int x;
        uint32_t want;
    } columns[] = {
        {611, digit_colour(0) + 1},
        {616, digit_colour(0)},
        {617, 0},
        {618, digit_colour(9) + 1},
        {623, digit_colour(9)},
        {624, 0},
        {625, 0},
        {626, digit_colour(0) + 1},
        {631, digit_colour(0)},
        {632, 0},
        {633, digit_colour(5) + 1},
        {638, digit_colour(5)},
        {639, 0},
    };
    for (const Column& c : columns) {
        // Rows 427 and 435 are the first and last of the nine digit rows; the rows just outside
        // them must stay black.
        EXPECT_EQ(At(c.x, 427), c.want) << c.x;
        EXPECT_EQ(At(c.x, 435), c.want) << c.x;
        EXPECT_EQ(At(c.x, 426), 0u) << c.x;
        EXPECT_EQ(At(c.x, 436), 0u) << c.x;
    }
}

// The folder is new and this test writes no _clkfont.bmp, so loading must return 0.
TEST_F(Menu, MissingClockFontFails) { EXPECT_EQ(LoadClockFont(), 0); }

TEST_F(Menu, ArticleListShowsNeighboursAroundBaseline455)
{
    LoadConfigText(kThreeTopics);
    // A band covers 12 rows, from 9 above the baseline to 2 below it. The list lines are 15 apart,
    // so ink from one line cannot count for its neighbour.
    auto band = [&](int baseline, int x0, int x1) { return Touched(x0, baseline - 9, x1, baseline + 3, 0); };

    std::fill(frame.begin(), frame.end(), 0);
    // The topic is given in capitals while the table has it in lower case; the entries must still
    // be found.
    DrawArticleList(frame.data(), 0, "NEWS");
    EXPECT_FALSE(band(440, 0, _W));  // nothing above the first article
    EXPECT_TRUE(band(455, 180, 240));
    EXPECT_TRUE(band(455, 420, 470));  // right part, right-aligned to 470
    EXPECT_FALSE(band(455, 470, _W));
    EXPECT_TRUE(band(470, 180, 240));
    EXPECT_TRUE(band(13, 60, 100));  // the top bar title
    EXPECT_TRUE(band(13, 330, 370));
    EXPECT_FALSE(band(13, 370, _W));

    std::fill(frame.begin(), frame.end(), 0);
    // Article 2 is the last of three, so the line above the baseline is filled and the one below
    // stays empty.
    DrawArticleList(frame.data(), 2, "news");
    EXPECT_TRUE(band(440, 180, 240));
    EXPECT_TRUE(band(455, 180, 240));
    EXPECT_FALSE(band(455, 260, _W));  // "Three": no "~", nothing right-aligned
    EXPECT_FALSE(band(470, 0, _W));    // nothing below the last
    EXPECT_FALSE(band(13, 150, _W));
}

TEST_F(Menu, PageCounterAt580)
{
    std::fill(frame.begin(), frame.end(), 0);
    DrawPageCounter(frame.data(), 1, 3);
    EXPECT_TRUE(Touched(580, 4, 600, 16, 0));
    EXPECT_FALSE(Touched(0, 0, 579, _H, 0));
    EXPECT_FALSE(Touched(0, 17, _W, _H, 0));
}

}  // namespace

#include "platform/window.h"
#include "shell/settings.h"
#include "sound/sound.h"

namespace {

// The menu loop driven headless: a key whenever it stands waiting for input.
// It presents a frame only when the bar moves or the clock's minute changes.
TEST_F(Menu, LoopMovesTheBarTogglesMusicAndLeavesOnEsc)
{
    HeadlessEnable();
    ASSERT_EQ(PlatformInit(), 1);
    HeadlessReset();
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    ASSERT_EQ(InitSoundOffline(), 1);
    // These globals may hold values from earlier tests, so the music state is set by hand before
    // the loop runs.
    music_on = 1;
    music_file[0] = 0;  // no module: the music switch still works
    module_playing = 0;

    std::vector<uint32_t> screen(size_t(_W) * _H), back(size_t(_W) * _H, 0x305070), help(size_t(_W) * 80, 0x202020);
    // The globals point into vectors local to this test, so they have to be cleared again before
    // it returns.
    screenbuf = screen.data();
    full = bitmap_t{back.data(), _W, _H};
    help1 = bitmap_t{help.data(), _W, 80};

    LoadConfigText(kThreeTopics);
    InitMenu();

    // Down on the last topic changes nothing, so the count stays at 3. F1 switches the music
    // without a new frame, and only the clock step takes the count from 4 to 5.
    struct Step {
        int selected;  // the bar the frame on screen shows
        int music;     // module_playing
        int presents;  // frames presented so far
        int key;       // pushed then; 0: the clock moves on a minute instead
    } steps[] = {
        {0, 0, 1, VK_DOWN}, {1, 0, 2, VK_DOWN}, {2, 0, 3, VK_DOWN}, {2, 0, 3, VK_UP},
        {1, 0, 4, VK_F1},   {1, 1, 4, 0},       {1, 1, 5, VK_F1},   {1, 0, 5, VK_ESCAPE},
    };
    const int step_count = int(std::size(steps));
    std::vector<uint32_t> expected(size_t(_W) * _H);
    int step = 0;
    // The hook runs inside MenuLoop whenever it waits. It checks the result of the step before and
    // then supplies the next input.
    HeadlessSetIdleHook([&] {
        if (lastkey != 0) return;  // the key before is not acted on yet
        if (step >= step_count) {
            HeadlessPushClose();  // runaway loop: end it
            return;
        }
        const Step& now = steps[step];
        // The expected frame is drawn afresh with the clock as it stands, so after the clock step
        // it shows the new minute too.
        DrawMenuScreen(expected.data(), now.selected);
        EXPECT_TRUE(HeadlessLastFrame().frame == expected) << "step " << step;
        EXPECT_EQ(module_playing, now.music) << "step " << step;
        EXPECT_EQ(HeadlessPresentCalls(), now.presents) << "step " << step;
        if (now.key)
            HeadlessPushKey(now.key);
        else
            HeadlessSetLocalTime(12, 1, 0);
        step++;
    });
    MenuLoop();
    // The hook refers to local variables, so it is removed before they go out of scope.
    HeadlessSetIdleHook({});
    EXPECT_EQ(step, step_count);
    // Esc leaves the menu but must not ask the whole program to end.
    EXPECT_EQ(force_exit, 0);

    StopMusic();
    CloseSound();
    CloseDisplay();
    full = help1 = bitmap_t{};
    screenbuf = nullptr;
}

}  // namespace
