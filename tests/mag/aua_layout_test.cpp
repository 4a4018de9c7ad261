// The page layout. Words are wrapped in a link so that the rectangle each
// Write covered (one per word) shows where the word went.
#include <gtest/gtest.h>

#include <string>

#include "mag/aua_layout.h"
#include "mag/text.h"
#include "tests/mag/aua_fixture.h"

using auatest::Article;
using auatest::Errors;

namespace {

constexpr int kLine = 15;  // line advance at size 10: size + 5

TEST_F(Article, WordReachingLineRightExactlyMovesToTheNextLine)
{
    int w = Width("aaaa ") + Width("bbbb");
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Load("<link t>aaaa bbbb</link>", w + extra);
        std::vector<link_t> r = Layout();
        ASSERT_EQ(r.size(), 2u);
        if (extra == 0) {
            EXPECT_EQ(r[1].x1, 0);
            EXPECT_EQ(r[1].y1, r[0].y1 + kLine);
        } else {
            EXPECT_EQ(r[1].x1, Width("aaaa "));
            EXPECT_EQ(r[1].y1, r[0].y1);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, AlignmentsPlaceTheLine)
{
    const int W = 300;
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> x1;  // -1: not checked
        int last_x2;          // right end of the last word
    } cases[] = {
        {"left", "<link t>aa bb</link>", {0, Width("aa ")}, Width("aa bb")},
        {"right edge, trailing space ignored", "<right><link t>aa bb </link>", {W - Width("aa bb"), -1}, W},
        {"centre", "<center><link t>aa</link>", {(W - Width("aa")) / 2}, -1},
        {"justified two words span the line", "<aj><link t>aa bb</link>", {0, -1}, W},
        {"justified lone word stays left", "<aj><link t>aa</link>", {0}, Width("aa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, W);
        std::vector<link_t> r = Layout();
        ASSERT_EQ(r.size(), c.x1.size());
        for (size_t i = 0; i < r.size(); i++) {
            if (c.x1[i] >= 0) {
                EXPECT_EQ(r[i].x1, c.x1[i]) << i;
            }
        }
        if (c.last_x2 >= 0) {
            EXPECT_EQ(r.back().x2, c.last_x2);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, BreakInJustifiedTextDoesNotStretch)
{
    const int W = 300;
    Load("<aj><link t>aa bb<br>cc dd</link>", W);
    std::vector<link_t> r = Layout();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].x1, 0);
    EXPECT_EQ(r[1].x1, Width("aa "));  // unstretched
    EXPECT_EQ(r[2].x1, 0);             // the next line starts at 0
    EXPECT_EQ(r[2].y1, r[0].y1 + kLine);
    EXPECT_EQ(r[3].x2, W);  // the last line is stretched again
}

TEST_F(Article, GluedRunAroundBoldTagsGetsNoInnerSpace)
{
    const int W = 300;
    Load("<aj><link t>aa b<b>c</b>d ee</link>", W);
    std::vector<link_t> r = Layout();
    ASSERT_EQ(r.size(), 5u);  // aa, b, c (bold), d, ee
    EXPECT_EQ(r[0].x1, 0);
    EXPECT_GT(r[1].x1, r[0].x2);  // a stretched gap after "aa"
    EXPECT_EQ(r[2].x1, r[1].x2);  // b|c|d touch
    EXPECT_EQ(r[3].x1, r[2].x2);
    EXPECT_EQ(r[2].x2 - r[2].x1, Width("c", 1));
    EXPECT_GT(r[4].x1, r[3].x2);  // a stretched gap before "ee"
    EXPECT_EQ(r[4].x2, W);
    // Both gaps share the extra space in proportion to what precedes them:
    // "aa " against the run "b" "c" "d ".
    float factor = float(W - Width("ee")) / float(Width("aa ") + Width("b") + Width("c", 1) + Width("d "));
    EXPECT_EQ(r[1].x1, int(float(Width("aa ")) * factor));
}

TEST_F(Article, PictureInMidParagraphTextFlowsBesideThenBelow)
{
    std::vector<uint32_t> px(40 * 60, 0x00FF0000);
    testfonts::WriteBmp("pic.bmp", px, 40, 60);
    const int W = 300;
    std::string words;
    // Long words (a link rectangle each; the table holds 40): they fit
    // neither left of the picture nor beside it twice.
    for (int i = 0; i < 30; i++) words += (i % 2 ? "mmmmmm " : "wwwwww ");
    // The picture stands on the second line, after "aa bb ".
    Load("<link t>top<br>aa bb <image pic.bmp>" + words + "</link>", W);
    std::vector<link_t> r = Layout();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];

    const int px_x = Width("aa bb ");  // pen x at the tag
    const int pic_x1 = px_x + 6, pic_x2 = pic_x1 + 40;
    const int pic_y1 = kLine - 10, pic_y2 = pic_y1 + 60;
    auto is_picture = [&](const link_t& l) { return l.x2 - l.x1 == 40 && l.y2 - l.y1 == 60; };
    int pictures = 0, beside = 0, below = 0;
    for (const link_t& l : r) {
        if (is_picture(l)) {
            pictures++;
            EXPECT_EQ(l.x1, pic_x1);
            EXPECT_EQ(l.y1, pic_y1);
            continue;
        }
        // No word enters the picture.
        bool overlaps = l.x1 < pic_x2 && pic_x1 < l.x2 && l.y1 < pic_y2 && pic_y1 < l.y2;
        EXPECT_FALSE(overlaps) << l.x1 << "," << l.y1;
        if (l.y1 < pic_y2 && l.x1 >= pic_x2) beside++;
        if (l.y1 > pic_y2 && l.x1 == 0) below++;
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_GT(beside, 0);
    EXPECT_GT(below, 0);
    // The words before the picture stay where they were.
    EXPECT_EQ(r[2].x1, 0);  // "aa" (entry 1 is the picture, added before the line was placed)
    EXPECT_EQ(r[2].y1, kLine - 10);
    // The first word after it is wider than the rest of the line: it starts
    // on the next line, right of the box (picture + 5 margin), since the
    // left part of the line is too narrow for it.
    ASSERT_GT(r.size(), 4u);
    EXPECT_EQ(r[4].x1, pic_x2 + 5);
    EXPECT_EQ(r[4].y1, 2 * kLine - 10);
}

// Two pictures set one after another with a break between them used to
// overlap each other and the text after them; they stack now, and the text
// keeps out of both, beside the wider one too.
TEST_F(Article, PicturesSetOneAfterAnotherStackAndTextKeepsOutOfBoth)
{
    testfonts::WriteBmp("a.bmp", std::vector<uint32_t>(40 * 60, 0x00FF0000), 40, 60);
    testfonts::WriteBmp("b.bmp", std::vector<uint32_t>(90 * 30, 0x0000FF00), 90, 30);
    std::string words;
    for (int i = 0; i < 30; i++) words += "word ";
    Load("<link t><image a.bmp><br><image b.bmp>" + words + "</link>", 300);
    std::vector<link_t> r = Layout();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    const layout_outcome_t& o = LastLayoutOutcome();
    ASSERT_EQ(o.picture_count, 2);
    const placed_picture_t &a = o.pictures[0], &b = o.pictures[1];
    EXPECT_EQ(a.y, -10);
    EXPECT_EQ(b.y, a.y + a.height + 5 + 5) << "below a's box and b's own margin";
    for (const placed_picture_t* p : {&a, &b}) {
        EXPECT_EQ(p->x, 6);
        EXPECT_EQ(p->covers_text, 0);
        for (const link_t& l : r) {
            if (l.x2 - l.x1 == p->width && l.y2 - l.y1 == p->height) continue;  // the picture's own rectangle
            EXPECT_FALSE(l.x1 < p->x + p->width && p->x < l.x2 && l.y1 < p->y + p->height && p->y < l.y2)
                << "a word at " << l.x1 << "," << l.y1;
        }
    }
}

TEST_F(Article, TabsMoveToTheNextMultiple)
{
    struct Case {
        const char* tags;
        int x;  // where "b" starts
    } cases[] = {
        {"<tab 50>", 50}, {"<tab 50><tab 50>", 100},  // strictly beyond a pen already on a stop
        {"<tab 0>", -1},                              // no move
        {"<tab -7>", -1}, {"<ctab 3>", 0},            // 3 x the width of "X", below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        std::string tags = c.tags;
        int expect = c.x;
        if (expect < 0) expect = Width("a");
        if (tags == "<ctab 3>") expect = 3 * Width("X");
        Load("<link t>a" + tags + "b</link>", 300);
        std::vector<link_t> r = Layout();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].x1, 0);
        EXPECT_EQ(r[1].x1, expect);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, StyleCarriesToTheNextPage)
{
    const std::string text = "<b><size 14><color 10 20 30>aa<newpage><link t>bb</link>";
    Load(text);
    Layout(0);
    std::vector<link_t> r = Layout(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].y2 - r[0].y1, 14 + 5);
    EXPECT_STREQ(text_state.fontfile, "verdanaB.TTF");
    EXPECT_EQ(text_state.r, 10);
    EXPECT_EQ(text_state.b, 30);
    EXPECT_EQ(r[0].x2 - r[0].x1, [] {
        SetFont("verdana", 1, 0);
        SetFontSize(14);
        return TextWidth("bb");
    }());

    // Reached directly, without turning from page 0, page 1 starts plain.
    Load(text);
    r = Layout(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].y2 - r[0].y1, 10 + 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, LinksOfOneTargetAndOpenLinkAtPageEnd)
{
    Load("<link http://a/>two words</link> plain <link http://b/>x</link>");
    std::vector<link_t> r = Layout();
    // Entries in the order they were made: "two " fills the link's own entry,
    // the second link's entry comes next, "words" is added when the line is
    // placed.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_STREQ(r[0].target, "http://a/");
    EXPECT_STREQ(r[1].target, "http://b/");
    EXPECT_STREQ(r[2].target, "http://a/");
    EXPECT_EQ(r[2].x1, r[0].x2);  // "two " then "words": one strip
    // Frame coordinates from CollectLinks: text area offset (20, 50).
    int n = 0;
    const link_t* l = CollectLinks(&n);
    EXPECT_EQ(l[0].x1, 20);
    EXPECT_EQ(l[0].y1, 50 - 10);

    // A link still open when its page ends does not reach the next page.
    Load("<link t>aa<newpage>bb");
    EXPECT_EQ(Layout(0).size(), 1u);
    EXPECT_TRUE(Layout(1).empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, PageEndsBelowTheBottom)
{
    std::string words;
    for (int i = 0; i < 400; i++) words += "word ";
    Load(words + "<newpage>next", 200);
    Layout();
    // The line whose baseline passed the bottom value (400) is the last one;
    // the pen stays on it.
    EXPECT_GT(text_state.y, 400);
    EXPECT_LE(text_state.y, 400 + kLine);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, LimitsReportAndStopThePage)
{
    std::vector<uint32_t> px(4 * 4, 0x00FFFFFF);
    testfonts::WriteBmp("pic.bmp", px, 4, 4);
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += s;
        return out;
    };
    struct Case {
        std::string text;
        int width;
        const char* message;
    } cases[] = {
        {"ok " + std::string(60, 'm') + " after", 100, "Word too long!"},
        {std::string(128, 'a'), 100000, "word too long!"},
        {repeat("<char a>", 129), 100000, "too many words in line!"},
        {repeat("<imagexy pic.bmp 10 10>", 11), 0, "too many boxes (images)!"},
        {repeat("<link t>a</link>", 41), 100000, "too many links on page!"},
        {"<link a><link b>", 0, "Unfinished link!"},
        {"x </link>", 0, "</link> without <link>!"},
        {"<image nope.bmp>", 0, "Image: file 'nope.bmp' not found!"},
        {"<font nofont>x", 0,
         "can't load font 'nofont' (bold=0, italic=0, file='nofont.TTF')! Could not load font: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Errors().clear();
        Load(c.text + " tail", c.width);
        Layout();
        ASSERT_GE(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], c.message);
    }
    // Nothing is drawn after "Word too long!": only "ok" was written.
    Errors().clear();
    Load("<link t>ok " + std::string(60, 'm') + " after</link>", 100);
    EXPECT_EQ(Layout().size(), 1u);

    Errors().clear();
    EXPECT_EQ(AddLink(0, 0, 1, 1, std::string(256, 'u').c_str()), -1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "link-string too long!");
}

TEST_F(Article, LayoutDrawsTextAndTransparentPictures)
{
    std::vector<uint32_t> px = {0x00FF00FF, 0x00123456, 0x00FF00FF, 0x00654321};
    testfonts::WriteBmp("t.bmp", px, 2, 2);
    Load("<imagexytrans t.bmp 100 100><imagexy t.bmp 200 100>Hello");
    std::fill(frame_.begin(), frame_.end(), 0x00000080);
    Layout();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    auto at = [&](int x, int y) { return frame_[size_t(50 + y) * auatest::kW + size_t(20 + x)]; };
    EXPECT_EQ(at(100, 100), 0x00000080u);  // magenta stays out
    EXPECT_EQ(at(101, 100), 0x00123456u);
    EXPECT_EQ(at(200, 100), 0x00FF00FFu);  // opaque copy keeps it
    // "Hello" sits above the baseline y = 0 of the text area (frame row 50).
    int lit = 0;
    for (int y = 40; y < 50; y++)
        for (int x = 20; x < 60; x++) lit += frame_[size_t(y) * auatest::kW + x] != 0x00000080u;
    EXPECT_GT(lit, 20);
}

}  // namespace
