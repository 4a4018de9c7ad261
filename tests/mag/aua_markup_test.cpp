// The article markup: word rules, tag syntax, tag effects and page scanning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mag/aua_markup.h"
#include "mag/text.h"
#include "tests/mag/aua_fixture.h"

using auatest::Article;
using auatest::Errors;

namespace {

struct WordCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;  // collected words up to the first "<" or the end
    std::vector<int> glued;
};

TEST(AuaWords, RulesOfCollection)
{
    const WordCase cases[] = {
        {"space ends a word and stays with it", "ab cd", {"ab ", "cd"}, {0, 1}},
        {"tab inside a word vanishes", "a\tb", {"ab"}, {1}},
        {"CR LF gives a trailing space", "a\r\nb", {"a ", "b"}, {0, 1}},
        {"LF alone does not separate", "a\nb", {"ab"}, {1}},
        {"tag ends a word glued", "ab<b>", {"ab"}, {1}},
        {"control bytes vanish", std::string("x\x01\x00y ", 5), {"xy "}, {0}},
        {"Latin-1 letters are kept", "\xe9t\xe9 x", {"\xe9t\xe9 ", "x"}, {0, 1}},
        {"two spaces make an empty-ish word", "a  b", {"a ", " ", "b"}, {0, 0, 1}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words;
        std::vector<int> glued;
        int pos = 0;
        while (pos < int(c.text.size()) && c.text[size_t(pos)] != '<') {
            aua_word_t w;
            pos = CollectWord(c.text, pos, &w);
            words.emplace_back(w.text);
            glued.push_back(w.glued);
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(glued, c.glued);
    }
}

TEST(AuaWords, OverlongWordKeepsItsLength)
{
    std::string text(300, 'a');
    aua_word_t w;
    EXPECT_EQ(CollectWord(text, 0, &w), 300);
    EXPECT_EQ(w.length, 300);
    EXPECT_EQ(std::strlen(w.text), size_t(AUA_WORD_MAX + 1));
}

TEST(AuaTags, SplitReadsArgumentsAsPercentI)
{
    struct Case {
        const char* body;
        const char* name;
        int count;
        int num[4];
    } cases[] = {
        {"color 0x10 0x20 0x30", "color", 3, {16, 32, 48, 0}},
        {"size 010", "size", 1, {8, 0, 0, 0}},  // octal
        {"size abc", "size", 1, {0, 0, 0, 0}},  // not a number
        {"tab -12", "tab", 1, {-12, 0, 0, 0}},
        {"  imagexy\tp.bmp  5 7 ", "imagexy", 3, {0, 5, 7, 0}},
        {"rem a b c d e f", "rem", 4, {0, 0, 0, 0}},  // words past the fourth are dropped
        {"", "", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        tag_t t;
        SplitTag(c.body, &t);
        EXPECT_STREQ(t.name, c.name);
        EXPECT_EQ(t.arg_count, c.count);
        for (int i = 0; i < 4; i++) EXPECT_EQ(t.num[i], c.num[i]) << i;
    }
}

class AuaTag : public Article {};

TEST_F(AuaTag, StyleTagsSetTheTextState)
{
    struct Case {
        const char* tags;
        int bold, italic, underline;
        const char* file;
    } cases[] = {
        {"b>", 1, 0, 0, "verdanaB.TTF"},         {"B>", 1, 0, 0, "verdanaB.TTF"},
        {"bold ON>", 1, 0, 0, "verdanaB.TTF"},   {"bold yes>", 0, 0, 0, "verdana.TTF"},
        {"italic on>", 0, 1, 0, "verdanaI.TTF"}, {"i>", 0, 1, 0, "verdanaI.TTF"},
        {"ul>", 0, 0, 1, "verdana.TTF"},         {"rem b i ul>", 0, 0, 0, "verdana.TTF"},
        {"rem>", 0, 0, 0, "verdana.TTF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        text_state.bold = text_state.italic = text_state.underline = 0;
        SetFont("verdana", 0, 0);
        std::string rest = c.tags;
        EXPECT_EQ(ParseTag(rest), int(rest.size()) - 1);
        EXPECT_EQ(text_state.bold, c.bold);
        EXPECT_EQ(text_state.italic, c.italic);
        EXPECT_EQ(text_state.underline, c.underline);
        EXPECT_STREQ(text_state.fontfile, c.file);
    }
    // Bold and italic together, then off again one by one.
    text_state.bold = text_state.italic = 0;
    ParseTag("b>");
    ParseTag("i>");
    EXPECT_STREQ(text_state.fontfile, "verdanaZ.TTF");
    ParseTag("/b>");
    EXPECT_STREQ(text_state.fontfile, "verdanaI.TTF");
    ParseTag("/i>");
    EXPECT_STREQ(text_state.fontfile, "verdana.TTF");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AuaTag, ColorInBothForms)
{
    struct Case {
        const char* tag;
        int r, g, b;
    } cases[] = {
        {"color FF8000>", 255, 128, 0},
        {"color 255 128 0>", 255, 128, 0},
        {"color 0x10 0x20 0x30>", 16, 32, 48},
        {"color ff8000>", 255, 128, 0},
        {"color zz>", 0, 0, 0},  // unreadable hex counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SetFontColor(1, 2, 3);
        ParseTag(c.tag);
        EXPECT_EQ(text_state.r, c.r);
        EXPECT_EQ(text_state.g, c.g);
        EXPECT_EQ(text_state.b, c.b);
    }
}

TEST_F(AuaTag, ErrorsAndTheirMessages)
{
    struct Case {
        std::string rest;
        const char* message;
    } cases[] = {
        {"blink>", "unknown tag 'blink'!"},
        {">", "unknown tag ''!"},
        {"b", "tag not closed!"},                          // "<" near the end of the text
        {"", "tag not closed!"},                           // "<" as the last character
        {std::string(128, 'r') + ">", "tag not closed!"},  // ">" is the 129th character
        {"size 0>", "font size 0 out of range!"},
        {"size 201>", "font size 201 out of range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest.substr(0, 20));
        Errors().clear();
        ParseTag(c.rest);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], c.message);
    }
    // A body of 127 characters still closes.
    Errors().clear();
    EXPECT_EQ(ParseTag("rem " + std::string(123, 'x') + ">"), 127);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AuaTag, CharTagTakesTheNextCharacterLiterally)
{
    Load("x");
    // "<char <>" inserts "<" (body 6); "<char >>" inserts ">" and eats the
    // second ">" (body 5, plus 1).
    EXPECT_EQ(ParseTag("char <>rest"), 6);
    EXPECT_EQ(ParseTag("char >>rest"), 6);
    EXPECT_TRUE(Errors().empty());

    // Laid out inside a link they are one glued run: a<b>c with no gaps.
    Load("<link t>a<char <>b<char >>c</link>");
    std::vector<link_t> r = Layout();
    ASSERT_EQ(r.size(), 5u);
    for (size_t i = 1; i < r.size(); i++) EXPECT_EQ(r[i].x1, r[i - 1].x2) << i;
    EXPECT_EQ(r[4].x2, Width("a<b>c"));
}

// The tools read the formatting from FormatTag without laying anything out:
// it must be the state the layout leaves after the same tags.
TEST_F(AuaTag, FormatTagIsWhatTheLayoutSets)
{
    const char* cases[] = {
        "<b><i>",
        "<bold on><italic on></b>",
        "<i></i><ul></ul><ul>",
        "<size 14><size 0x10><size 201>",  // the last is refused: the page stops, the state stays 16
        "<color 102030>",
        "<color 1 2 3><color 0x0A0B0C>",
        "<font VERDANA><b>",
        "<right>",
        "<center><aj>",
        "<aj><left>",
        "<link x>",
        "<link x></link>",
        "<rem b><blink>",  // unknown: nothing changes, the page stops
    };
    for (const char* tags : cases) {
        SCOPED_TRACE(tags);
        Errors().clear();
        SetFontColor(255, 255, 255);
        Load(std::string(tags) + "x<newpage>y");
        Layout();
        aua_format_t f;
        std::string text = tags;
        for (size_t at = 0; (at = text.find('<', at)) != std::string::npos; at++) {
            tag_t tag;
            SplitTag(std::string_view(text).substr(at + 1, text.find('>', at) - at - 1), &tag);
            FormatTag(tag, &f);
        }
        // A page stopped by an error leaves no style for the next: compare the text state.
        style_t laid;
        SaveStyle(&laid);
        if (Errors().empty()) laid = art_.page_style[1];
        EXPECT_STREQ(laid.font_file, FontFileName(f.family, f.bold, f.italic).c_str());
        EXPECT_EQ(laid.underline, f.underline);
        EXPECT_EQ(laid.size, f.size);
        EXPECT_EQ(laid.r, f.r);
        EXPECT_EQ(laid.g, f.g);
        EXPECT_EQ(laid.b, f.b);
        if (Errors().empty()) {
            EXPECT_EQ(laid.align, f.align);
        }
        EXPECT_EQ(LastLayoutOutcome().link_open, f.link_open);
    }
}

// Nothing here shows a window: without a hook every error is recorded with
// its box until the caller takes it.
TEST_F(Article, ErrorsAreRecordedWithTheirBoxUntilTaken)
{
    AuaSetErrorHook(nullptr);
    std::vector<aua_error_t> old;
    AuaTakeErrors(&old);
    const int since = AuaErrorSerial(), count = AuaErrorCount();
    Load("one\r\n<blink>");
    Layout();
    AuaEngineError("can't load truetype char!");
    EXPECT_EQ(AuaErrorCount(), count + 1);  // the engine's error does not stop a page

    std::vector<aua_error_t> markup;
    AuaTakeErrors(&markup, since, AUA_MARKUP);
    ASSERT_EQ(markup.size(), 1u);
    EXPECT_EQ(markup[0].message, "unknown tag 'blink'!");
    EXPECT_EQ(markup[0].offset, 5);
    EXPECT_EQ(markup[0].box, "test.aua, line 2, page 1: *** AUA Exception: 'unknown tag 'blink'!'\n");

    std::vector<std::string> shown;
    static std::vector<std::string>* sink;
    sink = &shown;
    AuaShowErrors([](const char* box) { sink->push_back(box); });
    EXPECT_EQ(shown, std::vector<std::string>{"TTF ERROR: can't load truetype char!"});
    AuaShowErrors([](const char* box) { sink->push_back(box); });
    EXPECT_EQ(shown.size(), 1u);  // taken once

    // A full record forgets its oldest; the newest are what a caller asks for.
    for (int i = 0; i < AUA_MAX_ERRORS + 6; i++) AuaEngineError(std::to_string(i).c_str());
    std::vector<aua_error_t> kept;
    AuaTakeErrors(&kept);
    ASSERT_EQ(kept.size(), size_t(AUA_MAX_ERRORS));
    EXPECT_EQ(kept.front().message, "TTF ERROR: 6");
    EXPECT_EQ(kept.back().message, "TTF ERROR: " + std::to_string(AUA_MAX_ERRORS + 5));
    AuaSetErrorHook(auatest::CollectError);
}

struct PageCase {
    const char* name;
    std::string text;
    int count;
    std::vector<int> starts;
};

TEST_F(Article, PageCounts)
{
    const PageCase cases[] = {
        {"no newpage", "one page only", 1, {0}},
        {"two pages", "a<newpage>b", 2, {0, 10}},
        {"ends with newpage: empty last page", "a<newpage>", 2, {0, 10}},
        {"case and arguments", "<NewPage x>b", 2, {0, 11}},
        {"rem mentioning newpage", "<rem newpage>b", 1, {0}},
        {"empty article", "", 1, {0}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text);
        EXPECT_EQ(art_.page_count, c.count);
        for (size_t i = 0; i < c.starts.size(); i++) EXPECT_EQ(art_.page_start[i], c.starts[i]);
        EXPECT_EQ(art_.page, 0);
        EXPECT_EQ(art_.dropped_newpage, -1);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, UnclosedTagStopsTheScan)
{
    for (const char* text : {"abc <b", "abc<", "<newpage>x<"}) {
        SCOPED_TRACE(text);
        Errors().clear();
        Load(text);
        EXPECT_EQ(art_.page_count, 0);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], "tag not closed!");
        // Nothing is laid out and nothing is touched.
        EXPECT_TRUE(Layout().empty());
    }
}

TEST_F(Article, NewpagesPastTheLimitStayOnTheLastPage)
{
    std::string text;
    for (int i = 0; i < 60; i++) {
        text += 'p';
        text += std::to_string(i);
        text += "<newpage>";
    }
    Load(text);
    EXPECT_EQ(art_.page_count, AUA_MAX_PAGES);
    EXPECT_EQ(art_.dropped_newpage, int(text.find("p49<newpage>") + 3));
    // The last page runs on over the later newpage tags: p49 ... p59 in a link.
    std::string last;
    for (int i = 0; i < 49; i++) last += "<newpage>";
    last += "<link t>a<newpage>b<newpage>c</link>";
    Load(last);
    std::vector<link_t> r = Layout(AUA_MAX_PAGES - 1);
    EXPECT_EQ(r.size(), 3u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Article, LoadsThroughTheArchiveFromDisk)
{
    {
        std::FILE* f = std::fopen("Story.AUA", "wb");
        std::fputs("Hello <b>world<newpage>two", f);
        std::fclose(f);
    }
    EXPECT_EQ(LoadArticle("story.aua", &art_), 1);
    EXPECT_EQ(art_.length, 26);
    EXPECT_EQ(art_.page_count, 2);
    EXPECT_STREQ(art_.name, "story.aua");
    EXPECT_EQ(art_.text[art_.length], 0);  // the spare bytes are zero
    EXPECT_EQ(LoadArticle("missing.aua", &art_), 0);
    EXPECT_EQ(art_.text, nullptr);
}

}  // namespace
