// The article viewer: its key table, the fade, links, and the real menu and
// viewer loops driven through the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/stackheap.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tests/mag/text_fonts.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ViewerKeys, TableAtTheEdges)
{
    struct Case {
        const char* name;
        int key, page, page_count, article, last;
        int new_page, new_article;
        const sfx_t* sfx;
        int leave, outro, music;
    } cases[] = {
        {"Left on the first page", VK_LEFT, 0, 3, 0, 1, 0, 0, nullptr, 0, 0, 0},
        {"Left", VK_LEFT, 2, 3, 0, 1, 1, 0, &sfx_page, 0, 0, 0},
        {"Right on the last page", VK_RIGHT, 2, 3, 0, 1, 2, 0, nullptr, 0, 0, 0},
        {"Right", VK_RIGHT, 0, 3, 0, 1, 1, 0, &sfx_page, 0, 0, 0},
        {"Up on the first article", VK_UP, 1, 3, 0, 1, 1, 0, nullptr, 0, 0, 0},
        {"Up", VK_UP, 1, 3, 1, 1, 1, 0, &sfx_article, 0, 0, 0},
        {"Down on the last article", VK_DOWN, 0, 3, 1, 1, 0, 1, nullptr, 0, 0, 0},
        {"Down", VK_DOWN, 0, 3, 0, 1, 0, 1, &sfx_article, 0, 0, 0},
        {"one page, one article: Right", VK_RIGHT, 0, 1, 0, 0, 0, 0, nullptr, 0, 0, 0},
        {"one page, one article: Down", VK_DOWN, 0, 1, 0, 0, 0, 0, nullptr, 0, 0, 0},
        {"Esc", VK_ESCAPE, 1, 3, 0, 1, 1, 0, &sfx_back, 1, 0, 0},
        {"X", VK_X, 0, 3, 0, 1, 0, 0, nullptr, 0, 1, 0},
        {"F9", VK_F9, 0, 3, 0, 1, 0, 0, nullptr, 0, 1, 0},
        {"F1", VK_F1, 0, 3, 0, 1, 0, 0, nullptr, 0, 0, 1},
        {"Enter does nothing here", VK_RETURN, 1, 3, 0, 1, 1, 0, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer_key_t k = ViewerKey(c.key, c.page, c.page_count, c.article, c.last);
        EXPECT_EQ(k.page, c.new_page);
        EXPECT_EQ(k.article, c.new_article);
        EXPECT_EQ(k.sfx, c.sfx);
        EXPECT_EQ(k.leave, c.leave);
        EXPECT_EQ(k.outro, c.outro);
        EXPECT_EQ(k.toggle_music, c.music);
    }
}

TEST(ViewerFade, LevelGrowsWithTicks)
{
    const int cases[][2] = {{0, 0}, {1, 10}, {12, 122}, {13, 132}, {24, 244}, {25, 256}, {40, 408}};
    for (const auto& c : cases) EXPECT_EQ(FadeLevel(c[0]), c[1]) << c[0];
}

// The screen furniture, the display and a small magazine of two topics:
// "news" with a three-page article (a link on its first page) and a
// one-page one, and "empty" without articles.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadlessEnable();
        HeadlessReset();
        ASSERT_TRUE(dir_.made());
        testfonts::InstallVerdana();
        Write("a1.aua",
              "<link http://example.org/>Example</link> page one<newpage>page two"
              "<newpage><color 255 0 0>page three");
        Write("a2.aua", "<center>second article");
        Write("bad.aua", "fine words,\r\nthen <blink> and more");
        Write("late.aua", "page one<newpage>page <font nosuch>two");
        std::vector<uint32_t> digits(100 * 12);
        for (size_t i = 0; i < digits.size(); i++) digits[i] = (i % 7) ? 0x00FFFFFF : 0;
        testfonts::WriteBmp("_clkfont.bmp", digits, 100, 12);
        ASSERT_EQ(LoadConfigText("topic news News\n"
                                 "news a1.aua First~one\n"
                                 "news a2.aua Second~two\n"
                                 "topic empty Nothing\n"
                                 "topic bad Broken\n"
                                 "bad bad.aua Broken~x\n"
                                 "bad a2.aua Second~two\n"
                                 "topic late Late\n"
                                 "late late.aua Late~one\n"),
                  1);
        ASSERT_EQ(InitTextEngine(), 1);
        InitMenu();
        ASSERT_EQ(LoadClockFont(), 1);
        full = Solid(640, 480, 0x00305070);
        help1 = Solid(640, 80, 0x00606060);
        help2 = Solid(640, 80, 0x00405040);
        topbar = Solid(640, 20, 0x00202080);
        for (auto* b : {&screen_, &page_, &fade_}) b->assign(size_t(_W) * _H, 0);
        screenbuf = screen_.data();
        pagebuf = page_.data();
        fadebuf = fade_.data();
        force_exit = force_outro = 0;
        lastkey = 0;
        click_x = click_y = -1;
        mouse_x = mouse_y = 0;
        ticks = 0;
        ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
        PumpMessages();  // the activation that lets frames through
    }
    void TearDown() override
    {
        HeadlessSetFrameHook({});
        HeadlessSetIdleHook({});
        CloseDisplay();
        if (DisplayWindow()) WindowDestroy(DisplayWindow());
        PumpMessages();
        HeadlessReset();
        for (bitmap_t* b : {&full, &help1, &help2, &topbar}) {
            StackheapFree(b->pixels);
            *b = bitmap_t{};
        }
        FreeClockFont();
        CloseTextEngine();
        screenbuf = pagebuf = fadebuf = nullptr;
        force_exit = force_outro = 0;
    }

    static void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

    static bitmap_t Solid(int w, int h, uint32_t colour)
    {
        bitmap_t b;
        b.pixels = static_cast<uint32_t*>(StackheapAlloc(size_t(w) * h * 4));
        b.width = w;
        b.height = h;
        for (int i = 0; i < w * h; i++) b.pixels[i] = colour;
        return b;
    }

    // The article screen of page `page` of article `number` of "news", as the
    // viewer composes it when the reader turns to it from page 0.
    std::vector<uint32_t> Composed(int number, int page)
    {
        std::vector<uint32_t> frame(size_t(_W) * _H);
        article_t a;
        EXPECT_EQ(OpenArticle(number, "news", &a), 1);
        int n = 0;
        for (int p = 0; p <= page; p++) {
            a.page = p;
            ComposeArticlePage(frame.data(), &a, number, "news", &n);
        }
        FreeArticle(&a);
        return frame;
    }

    static std::vector<uint32_t> LastFrame() { return HeadlessLastFrame().frame; }

    // Pixels of rows y1 .. y2 - 1 of a frame.
    static std::vector<uint32_t> Rows(const std::vector<uint32_t>& f, int y1, int y2)
    {
        return {f.begin() + y1 * _W, f.begin() + y2 * _W};
    }

    support::temp_folder_t dir_{"vusk-mag", true};
    std::vector<uint32_t> screen_, page_, fade_;
};

TEST_F(Viewer, PageCounterReadsOneOfThree)
{
    std::vector<uint32_t> composed = Composed(0, 0);
    auto counter = [&](int page) {
        std::vector<uint32_t> f(size_t(_W) * _H);
        DrawArticleBackground(f.data());
        DrawPageCounter(f.data(), page, 3);
        return f;
    };
    auto region = [](const std::vector<uint32_t>& f) {
        std::vector<uint32_t> out;
        for (int y = 0; y < 20; y++)
            for (int x = 575; x < _W; x++) out.push_back(f[size_t(y) * _W + x]);
        return out;
    };
    EXPECT_EQ(region(composed), region(counter(1)));
    EXPECT_NE(region(composed), region(counter(2)));
}

TEST_F(Viewer, ClicksOpenEveryLinkStrictlyContainingThePoint)
{
    link_t links[3];
    auto set = [](link_t& l, int x1, int y1, int x2, int y2, const char* t) {
        l.used = 1;
        l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
        std::strcpy(l.target, t);
    };
    set(links[0], 10, 10, 50, 30, "http://a/");
    set(links[1], 40, 10, 80, 30, "http://a/");
    set(links[2], 100, 100, 120, 120, "");
    struct Case {
        int x, y;
        int opens;
    } cases[] = {
        {45, 20, 2},    // inside both rectangles of one target: opened twice
        {50, 20, 1},    // the first one's right edge does not count
        {80, 20, 0},    // nor the second one's
        {10, 20, 0},    // nor a left edge
        {20, 30, 0},    // nor the bottom edge
        {110, 110, 0},  // an empty target opens nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        HeadlessReset();
        ActivateLinks(links, c.x, c.y);
        EXPECT_EQ(int(HeadlessShellOpens().size()), c.opens);
        for (const std::string& t : HeadlessShellOpens()) EXPECT_EQ(t, "http://a/");
    }
}

TEST_F(Viewer, HoverHighlightsEveryRectangleOfTheTarget)
{
    link_t links[3];
    auto set = [](link_t& l, int x1, int y1, int x2, int y2, const char* t) {
        l.used = 1;
        l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
        std::strcpy(l.target, t);
    };
    set(links[0], 10, 10, 50, 30, "http://A/");
    set(links[1], 60, 10, 90, 30, "http://a/");  // same target, other case
    set(links[2], 10, 50, 50, 70, "http://b/");
    std::fill(fade_.begin(), fade_.end(), 0x00101010);
    screen_ = fade_;
    lastlink = -1;
    auto px = [&](int x, int y) { return screen_[size_t(y) * _W + x]; };
    const uint32_t lit = 0x00384256;  // 0x10 + (40, 50, 70)

    int frames = HeadlessFrameCount();
    LinkHover(links, 50, 30);  // the right and bottom edges count for hovering
    EXPECT_EQ(lastlink, 0);
    EXPECT_EQ(px(20, 20), lit);
    EXPECT_EQ(px(70, 20), lit);
    EXPECT_EQ(px(20, 60), 0x00101010u);
    EXPECT_EQ(px(55, 20), 0x00101010u);
    EXPECT_EQ(HeadlessFrameCount(), frames + 1);
    EXPECT_EQ(LastFrame(), screen_);

    LinkHover(links, 70, 20);  // same target: nothing changes, nothing presented
    EXPECT_EQ(lastlink, 0);
    EXPECT_EQ(HeadlessFrameCount(), frames + 1);

    LinkHover(links, 20, 60);  // another target
    EXPECT_EQ(lastlink, 2);
    EXPECT_EQ(px(20, 20), 0x00101010u);
    EXPECT_EQ(px(20, 60), lit);

    LinkHover(links, 300, 300);  // off every link: the clean page comes back
    EXPECT_EQ(lastlink, -1);
    EXPECT_EQ(screen_, fade_);
    EXPECT_EQ(HeadlessFrameCount(), frames + 3);
    LinkHover(links, 301, 300);
    EXPECT_EQ(HeadlessFrameCount(), frames + 3);

    // A lastlink left from a page with more links is no index into this one.
    lastlink = 7;
    LinkHover(std::span<const link_t>(links, 1), 20, 20);
    EXPECT_EQ(lastlink, 0);
}

TEST_F(Viewer, KeyEndsTheFade)
{
    // ticks stand still: only a key can end a fade. Down during the first
    // fade ends it with page 0 shown; the next article follows in the next
    // pass; Esc during its fade ends that one too and leaves.
    std::vector<std::vector<uint32_t>> frames;
    HeadlessSetFrameHook([&](int) {
        frames.push_back(LastFrame());
        if (frames.size() == 1) HeadlessPushKey(VK_DOWN);
        if (frames.size() == 3) HeadlessPushKey(VK_ESCAPE);
        if (frames.size() > 20) HeadlessPushClose();  // a stuck fade must not hang the run
    });
    ViewArticle(FindTopic(0));
    HeadlessSetFrameHook({});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], Composed(0, 0));
    EXPECT_EQ(frames[3], Composed(1, 0));
    EXPECT_EQ(force_outro, 0);
    EXPECT_EQ(force_exit, 0);
}

TEST_F(Viewer, XAsksForTheOutro)
{
    for (int key : {VK_X, VK_F9}) {
        force_outro = 0;
        int presented = 0;
        HeadlessSetFrameHook([&](int) {
            if (++presented == 1) HeadlessPushKey(key);
            if (presented > 20) HeadlessPushClose();
        });
        ViewArticle(FindTopic(0));
        EXPECT_EQ(force_outro, 1);
        EXPECT_EQ(presented, 2);  // the fade's first frame, then the page
    }
    HeadlessSetFrameHook({});
}

TEST_F(Viewer, TopicWithoutArticlesReportsAndReturns)
{
    HeadlessSetFrameHook([&](int) { HeadlessPushClose(); });
    ViewArticle(FindTopic(1));
    ASSERT_FALSE(HeadlessMessageBoxes().empty());
    EXPECT_NE(HeadlessMessageBoxes()[0].text.find("Topic index not found!"), std::string::npos);
}

TEST_F(Viewer, ArticleErrorEndsTheRunWithItsMessage)
{
    int presented = 0;
    HeadlessSetFrameHook([&](int) {
        if (++presented > 20) HeadlessPushClose();
    });
    ViewArticle(FindTopic(2));
    EXPECT_EQ(force_exit, 1);  // the error closed the display window
    EXPECT_LT(presented, 20);
    ASSERT_FALSE(HeadlessMessageBoxes().empty());
    // The file and the line of the tag come first.
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "bad.aua, line 2, page 1: *** AUA Exception: 'unknown tag 'blink'!'\n");
    EXPECT_EQ(HeadlessMessageBoxes()[0].title, "Error");
}

TEST_F(Viewer, MissingArticleFileCannotBeLoaded)
{
    std::filesystem::remove("a1.aua");
    HeadlessSetFrameHook([&](int) { HeadlessPushClose(); });
    ViewArticle(FindTopic(0));
    ASSERT_FALSE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Vusk EXCEPTION: 'Can't load AUA!'\na1.aua: not found in " +
                                                  std::filesystem::current_path().string() + "\n");
}

// A key read while a page stands is acted on at once: the next page's first
// frame (its counter changes at once, the page fades) is the next present,
// with no refresh waited for in between (the headless display's clock).
TEST_F(Viewer, TurnedPageIsTheNextPresent)
{
    std::vector<uint32_t> standing;
    int key_at = -1, changed_at = -1;
    HeadlessSetFrameHook([&](int index) {
        ticks += 30;  // every fade ends after one blended frame
        if (key_at >= 0 && changed_at < 0 && LastFrame() != standing) {
            changed_at = HeadlessRefreshes();
            HeadlessPushKey(VK_ESCAPE);
        }
        if (index > 50) HeadlessPushClose();
    });
    int looks = 0;
    HeadlessSetIdleHook([&] {
        const std::vector<uint32_t>& f = HeadlessLastFrame().frame;
        // The first page stands, and has for a few refreshes.
        if (key_at >= 0 || !std::equal(f.begin(), f.end(), screenbuf) || ++looks < 3) return;
        standing = f;
        key_at = HeadlessRefreshes();
        HeadlessPushKey(VK_RIGHT);
    });
    ViewArticle(FindTopic(0));
    HeadlessSetIdleHook({});
    ASSERT_GE(key_at, 0);
    ASSERT_GE(changed_at, 0);
    EXPECT_EQ(changed_at - key_at, 1);  // the present's own refresh
    EXPECT_EQ(force_exit, 0);
}

// The whole road: the real menu loop opens the viewer. Enter, a click on the
// link with Right, Down, Esc, Esc.
TEST_F(Viewer, MenuAndViewerFollowTheKeys)
{
    enum { MENU, ARTICLE0, PAGE1, ARTICLE1, BACK, DONE };
    int stage = MENU;
    std::vector<uint32_t> menu, a0, a1, b0, menu2;
    int presented = 0;
    HeadlessSetFrameHook([&](int) {
        ticks += 30;  // every fade ends after one blended frame
        const std::vector<uint32_t>& f = HeadlessLastFrame().frame;
        // A new page stands: the frame is the composed page and not the one
        // recorded before (hovering presents the same page again).
        const std::vector<uint32_t>& before = stage == PAGE1 ? a0 : a1;
        bool page_done = std::equal(f.begin(), f.end(), pagebuf) && (stage == ARTICLE0 || f != before);
        if (++presented > 200) HeadlessPushClose();
        switch (stage) {
        case MENU:
            menu = f;
            HeadlessPushKey(VK_RETURN);
            stage = ARTICLE0;
            break;
        case ARTICLE0:
            if (!page_done) break;
            a0 = f;
            HeadlessPushClick(25, 48);  // on "Example"
            HeadlessPushKey(VK_RIGHT);
            stage = PAGE1;
            break;
        case PAGE1:
            if (!page_done) break;
            a1 = f;
            HeadlessPushKey(VK_DOWN);
            stage = ARTICLE1;
            break;
        case ARTICLE1:
            if (!page_done) break;
            b0 = f;
            HeadlessPushKey(VK_ESCAPE);
            stage = BACK;
            break;
        case BACK:
            menu2 = f;
            HeadlessPushKey(VK_ESCAPE);
            stage = DONE;
            break;
        default:
            break;
        }
    });
    MenuLoop();
    HeadlessSetFrameHook({});
    ASSERT_EQ(stage, DONE);
    EXPECT_LT(presented, 200);

    EXPECT_EQ(a0, Composed(0, 0));
    EXPECT_EQ(a1, Composed(0, 1));
    EXPECT_EQ(b0, Composed(1, 0));
    EXPECT_NE(menu, a0);
    // Right changed the page and its counter but not the article list.
    EXPECT_NE(Rows(a0, 20, 420), Rows(a1, 20, 420));
    EXPECT_NE(Rows(a0, 0, 20), Rows(a1, 0, 20));
    EXPECT_EQ(Rows(a0, 420, 480), Rows(a1, 420, 480));
    // Down moved the list and the title.
    EXPECT_NE(Rows(a1, 430, 480), Rows(b0, 430, 480));
    // Esc went back to the same menu screen.
    EXPECT_EQ(menu, menu2);
    ASSERT_EQ(HeadlessShellOpens().size(), 1u);
    EXPECT_EQ(HeadlessShellOpens()[0], "http://example.org/");
    EXPECT_EQ(force_outro, 0);
}

// While a page stands the viewer composes the next one (Right's, or on an
// article's last page Down's first page): the turn shows exactly the page
// composed at the key, and what composing it reports is shown with it, not
// before, and not at all when the reader goes elsewhere.
class ViewerAhead : public Viewer {
protected:
    // Runs the viewer on `topic`, pushing the next of `keys` each time a page
    // has stood for a few polls (the page ahead is composed after the first);
    // returns the standing frames.
    std::vector<std::vector<uint32_t>> Read(int topic, std::vector<int> keys)
    {
        std::vector<std::vector<uint32_t>> standing;
        size_t next = 0;
        int looks = 0;
        boxes_before_key_.clear();
        HeadlessSetFrameHook([&](int index) {
            ticks += 30;  // every fade ends after one blended frame
            looks = 0;
            if (index > 100) HeadlessPushClose();
        });
        HeadlessSetIdleHook([&] {
            const std::vector<uint32_t>& f = HeadlessLastFrame().frame;
            if (next >= keys.size() || !std::equal(f.begin(), f.end(), screenbuf) || ++looks < 3) return;
            standing.push_back(f);
            boxes_before_key_.push_back(HeadlessMessageBoxes().size());
            HeadlessPushKey(keys[next++]);
            looks = -1000;  // one key per standing page
        });
        ViewArticle(FindTopic(topic));
        HeadlessSetIdleHook({});
        HeadlessSetFrameHook({});
        return standing;
    }
    std::vector<size_t> boxes_before_key_;
};

TEST_F(ViewerAhead, TurnsShowThePagesComposedAhead)
{
    const auto standing = Read(0, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_UP, VK_ESCAPE});
    ASSERT_EQ(standing.size(), 5u);
    EXPECT_EQ(standing[0], Composed(0, 0));
    EXPECT_EQ(standing[1], Composed(0, 1));
    EXPECT_EQ(standing[2], Composed(0, 2));
    EXPECT_EQ(standing[3], Composed(1, 0));  // Down from the last page: the next article, opened ahead
    EXPECT_EQ(standing[4], Composed(0, 0));  // Up opens the article again
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

TEST_F(ViewerAhead, ThePageAheadsReportsComeWithIt)
{
    // Page 2 names a missing font. Standing on page 1 shows nothing; Right
    // shows the page and its box; the page was laid out once.
    const int errors = AuaErrorCount();
    Read(3, {VK_RIGHT, VK_ESCAPE});
    EXPECT_EQ(AuaErrorCount(), errors + 1);
    ASSERT_EQ(boxes_before_key_.size(), 1u);
    EXPECT_EQ(boxes_before_key_[0], 0u);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_NE(HeadlessMessageBoxes()[0].text.find("can't load font 'nosuch'"), std::string::npos)
        << HeadlessMessageBoxes()[0].text;
}

TEST_F(ViewerAhead, APageAheadGivenUpLeavesNoTrace)
{
    // Esc on page 1: the page ahead is given up, nothing is shown or left in
    // the record; reading on to page 2 later reports its missing font (a
    // font file that fails is otherwise reported only once).
    Read(3, {VK_ESCAPE});
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    std::vector<aua_error_t> left;
    AuaTakeErrors(&left);
    EXPECT_TRUE(left.empty());
    force_exit = 0;
    Read(3, {VK_RIGHT, VK_ESCAPE});
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_NE(HeadlessMessageBoxes()[0].text.find("can't load font 'nosuch'"), std::string::npos);
}

TEST_F(ViewerAhead, TheMenuComposesTheChosenTopicsFirstPage)
{
    // The menu stands on "Broken", whose first page has an unknown tag: the
    // page is laid out while the menu stands, without a box; Enter shows the
    // box, and the page is not laid out again.
    const std::vector<int> keys = {VK_DOWN, VK_DOWN, VK_RETURN};
    size_t next = 0;
    int looks = 0;
    size_t boxes_before_enter = 99;
    int errors_before_enter = -1;
    HeadlessSetFrameHook([&](int index) {
        if (index > 100) HeadlessPushClose();
    });
    HeadlessSetIdleHook([&] {
        if (next >= keys.size() || ++looks < 3) return;
        if (keys[next] == VK_RETURN) {
            boxes_before_enter = HeadlessMessageBoxes().size();
            errors_before_enter = AuaErrorCount();
        }
        HeadlessPushKey(keys[next++]);
        looks = 0;
    });
    const int errors = AuaErrorCount();
    MenuLoop();
    HeadlessSetIdleHook({});
    HeadlessSetFrameHook({});
    EXPECT_EQ(boxes_before_enter, 0u);
    EXPECT_EQ(errors_before_enter, errors + 1);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "bad.aua, line 2, page 1: *** AUA Exception: 'unknown tag 'blink'!'\n");
    EXPECT_EQ(AuaErrorCount(), errors + 1);
}

}  // namespace
