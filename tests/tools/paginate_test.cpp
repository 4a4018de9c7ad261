// vusk-tool paginate: page breaks measured with the magazine's own layout, on
// long real texts and on the cases its rules are about.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/aua_scan.h"
#include "tools/commands.h"
#include "tools/gen.h"
#include "tools/page_fit.h"
#include "tools/paginate.h"
#include "tools/proof.h"

namespace fs = std::filesystem;

namespace {

std::string ReadSource(const fs::path& p)
{
    std::vector<uint8_t> latin1;
    int bad_line = 0;
    EXPECT_TRUE(ConvertArticleText(support::ReadFile(p), latin1, bad_line)) << p << ":" << bad_line;
    return std::string(latin1.begin(), latin1.end());
}

// Every article of the sample issue as one text: the page breaks taken out,
// the formatting set back to the start between articles.
std::string SampleAsOne()
{
    const fs::path dir = fs::path(VUSK_SOURCE_DIR) / "magazine" / "articles";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& f : files) {
        std::string t = ReadSource(f);
        for (size_t at; (at = t.find("<newpage>")) != std::string::npos;) t.erase(at, 9);
        all += "</b></i></ul><font verdana><color ffffff><size 10><left>" + t;
    }
    return all;
}

// Whether `text` is `original` with "<newpage>" tags added and nothing else.
bool OnlyBreaksAdded(const std::string& text, const std::string& original)
{
    size_t i = 0, j = 0;
    while (i < text.size()) {
        if (!text.compare(i, 9, "<newpage>") && original.compare(j, 9, "<newpage>")) {
            i += 9;
        } else if (j < original.size() && text[i] == original[j]) {
            i++, j++;
        } else {
            return false;
        }
    }
    return j == original.size();
}

// The first two visible words of every page.
std::vector<std::string> PageStarts(const std::string& text)
{
    std::vector<std::string> starts;
    int page = -1;
    ScanArticle(text, [&](const scan_item_t& it) {
        if (!it.is_tag && it.visible >= 0 && it.page != page) {
            page = it.page;
            starts.push_back(WordsFrom(text, it.visible, 2));
        }
        return true;
    });
    return starts;
}

class Paginate : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<support::temp_folder_t>("vusk_paginate_test");
        ASSERT_TRUE(folder_->made());
        dir_ = folder_->path();
        std::vector<std::string> args = {"new", dir_.string(), "--title", "Long", "--date", "May 2026"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ASSERT_EQ(CmdNew(int(argv.size()), argv.data()), 0);
        folder_->Enter();
        ASSERT_EQ(GenImages(".", images_opts_t{}), 1);  // the sample's pictures, for its articles
        ASSERT_EQ(ProofOpenText(nullptr), 1);
    }
    static void TearDownTestSuite()
    {
        ProofCloseMagazine();
        pfsetarchive("");  // closed, so that the folder can go
        folder_.reset();
    }
    static inline std::unique_ptr<support::temp_folder_t> folder_;
    static inline fs::path dir_;
};

TEST_F(Paginate, LongTextsGetPagesThatFitWithNoHeadingLeftBehind)
{
    const std::string garden = ReadSource(fs::path(VUSK_SOURCE_DIR) / "tests" / "tools" / "data" / "garden.aua");
    struct {
        const char* name;
        std::string text;
    } texts[] = {{"a year on the allotment", garden}, {"the sample issue and the allotment", SampleAsOne() + garden}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        paginate_result_t r;
        ASSERT_TRUE(PaginateText("long.aua", t.text, &r)) << (r.problems.empty() ? "" : r.problems[0]);
        EXPECT_TRUE(r.problems.empty()) << r.problems[0];
        EXPECT_GT(r.inserted, 8);
        EXPECT_TRUE(OnlyBreaksAdded(r.text, t.text));

        paginate_result_t again;
        ASSERT_TRUE(PaginateText("long.aua", r.text, &again));
        EXPECT_EQ(again.inserted, 0);
        EXPECT_EQ(again.text, r.text);

        // As lint measures: every page shows all of its text above the help strip.
        fit_article_t fa;
        ASSERT_TRUE(FitOpen(&fa, "long.aua", r.text));
        for (int p = 0; p < fa.article.page_count; p++) {
            FitLayout(&fa, p);
            fit_page_t shown = FitLayoutCut(&fa, p, FitPageEnd(fa, p));
            EXPECT_TRUE(shown.errors.empty()) << "page " << p + 1;
            EXPECT_FALSE(shown.overflow) << "page " << p + 1;
            EXPECT_LE(shown.deepest, FIT_LAST_BASELINE) << "page " << p + 1;
        }
        FitClose(&fa);

        // No page the breaks made ends on a heading's words.
        int last_size = 10;
        ScanArticle(r.text, [&](const scan_item_t& it) {
            if (!it.is_tag && it.visible >= 0) last_size = it.style.size;
            if (it.Is(TAG_NEWPAGE)) {
                EXPECT_LE(last_size, 10) << "a heading ends page " << it.page + 1 << " before "
                                         << WordsFrom(r.text, it.end, 4);
            }
            return true;
        });
    }
}

// Measuring the page cut before a word must give what the reader sees when
// the page breaks there: a word keeps the blank after it, and with it its
// width on the line (without, a word that wraps in the reader would fit).
TEST_F(Paginate, ACutMeasuresWhatTheReaderSeesWhenThePageBreaksThere)
{
    const std::string garden = ReadSource(fs::path(VUSK_SOURCE_DIR) / "tests" / "tools" / "data" / "garden.aua");
    const std::string text = garden.substr(0, garden.find("<newpage>"));
    fit_article_t fa;
    ASSERT_TRUE(FitOpen(&fa, "cut.aua", text));
    FitLayout(&fa, 0);
    const std::vector<int> cuts = FitWordStarts(text, 0, int(text.size()));
    ASSERT_GT(cuts.size(), 200u);
    int compared = 0;
    for (int cut : cuts) {
        // Inside a paragraph: the text before the cut ends in a word and its blank.
        if (cut < 2 || text[size_t(cut - 1)] != ' ' || text[size_t(cut - 2)] <= ' ') continue;
        const fit_page_t measured = FitLayoutCut(&fa, 0, cut);
        if (measured.overflow) break;
        fit_article_t broken;
        ASSERT_TRUE(FitOpen(&broken, "cut.aua", text.substr(0, size_t(cut)) + "<newpage>" + text.substr(size_t(cut))));
        const fit_page_t seen = FitLayout(&broken, 0);
        FitClose(&broken);
        ASSERT_EQ(measured.deepest, seen.deepest) << "cut before '" << WordsFrom(text, cut, 3) << "'";
        compared++;
    }
    FitClose(&fa);
    EXPECT_GT(compared, 150);
}

// Lines "line 1" .. "line n" of one paragraph, each ended by a break; the
// page area holds 24 of them.
std::string Lines(int n, const char* word = "line")
{
    std::string t;
    for (int i = 1; i <= n; i++) t += std::string(word) + " " + std::to_string(i) + "<br>\r\n";
    return t;
}

std::string Repeat(const char* s, int n)
{
    std::string t;
    for (int i = 0; i < n; i++) t += s;
    return t;
}

TEST_F(Paginate, TheRulesOfABreak)
{
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> starts;  // first words of the pages after
    } cases[] = {
        {"a page that fits stays as it is", Lines(24), {"line 1"}},
        {"a long page breaks where it is full", Lines(40, "a") + "<br>" + Lines(10, "b"), {"a 1", "a 25", "b 1"}},
        {"a paragraph's end low on the page is taken", Lines(20, "a") + "<br>" + Lines(10, "b"), {"a 1", "b 1"}},
        {"no heading alone at the bottom",
         Lines(22) + "<br><size 16><b>Heading</b><br><size 10>" + Lines(5, "after"),
         {"line 1", "Heading after"}},
        {"no last line alone at the top", Lines(25), {"line 1", "line 24"}},
        {"pictures stacked alone on their lines break between them",
         "intro<br>\r\n<br><tab 166><image planet.bmp>" + Repeat("<br>", 17) + "\r\n<br><tab 166><image planet.bmp>" +
             Repeat("<br>", 17) + "\r\n<br>after<br>\r\n",
         {"intro after", "after"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paginate_result_t r;
        ASSERT_TRUE(PaginateText("rules.aua", c.text, &r));
        EXPECT_EQ(PageStarts(r.text), c.starts);
    }
}

}  // namespace
