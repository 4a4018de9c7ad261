// vusk-tool import: Markdown and plain text against the article text they
// give, the texts it refuses with the line named, and a long real text
// imported into a new issue, whose every page then fits and lints clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/archive.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/files.h"
#include "tools/commands.h"
#include "tools/markdown.h"

namespace fs = std::filesystem;

namespace {

// Every picture is 100 x 40 pixels but "missing.jpg", which does not load.
bool Sizes(const std::string& file, int* w, int* h)
{
    // Returns before touching the sizes, so a caller gets no width or height for a picture that
    // does not load.
    if (file == "missing.jpg") return false;
    *w = 100;
    *h = 40;
    return true;
}

struct row_t {
    const char* name;
    const char* source;
    const char* article;
    // Passed on to ImportMarkdown, which then reads the source as plain text: `*x*` stays as
    // written instead of turning italic. Rows that leave it out are Markdown.
    bool plain = false;
};

TEST(Import, MarkdownGivesTheArticleText)
{
    const row_t rows[] = {
        {"a paragraph, justified", "Hello *world*", "<aj>Hello <i>world</i><br>\r\n"},
        {"a title and a paragraph", "# Title\n\nText",
         "<center><size 20><font serif><b>Title</b>\r\n<br><size 10><font verdana>\r\n<br><aj>Text<br>\r\n"},
        {"a heading of level 3", "### Small", "<left><size 12><b>Small</b>\r\n<br><size 10>\r\n"},
        {"< and > shown as written", "a < b > c", "<aj>a <char <> b > c<br>\r\n"},
        {"strong and code", "**b** `x<y`", "<aj><b>b</b> <font mono>x<char <>y<font verdana><br>\r\n"},
        {"a link", "[t](http://x)", "<aj><link http://x><ul>t</ul></link><br>\r\n"},
        {"a picture on its own line, centred, the text below it", "![a](p.jpg)\n\nafter",
         "<aj><tab 244><image p.jpg><br><br><br>\r\n<br>\r\n<br>after<br>\r\n"},
        {"a transparent picture in a paragraph", "see ![a](p.bmp \"transparent\") it",
         "<aj>see<br><tab 244><imagetrans p.bmp><br><br><br>\r\n<br>it<br>\r\n"},
        {"a bulleted list", "- a\n- b", "<aj>\r\n<tab 14>-<tab 36>a<br>\r\n<tab 14>-<tab 36>b<br>\r\n"},
        {"a numbered list, nested", "3. x\n   - y", "<aj>\r\n<tab 14>3.<tab 36>x<br>\r\n<tab 36>-<tab 58>y<br>\r\n"},
        {"a loose list", "- a\n\n- b", "<aj>\r\n<tab 14>-<tab 36>a<br>\r\n<br>\r\n<tab 14>-<tab 36>b<br>\r\n"},
        {"a block quote", "> q", "<color c8d4ff><i><aj>q<br></i><color ffffff>\r\n"},
        {"a code block", "    x <y\n      z",
         "<left><font mono><color c0ffc0>x <char <>y\r\n<br>  z\r\n<br><font verdana><color ffffff>\r\n"},
        {"a thematic break is a page break", "a\n\n---\n\nb", "<aj>a<br>\r\n<newpage>b<br>\r\n"},
        {"a hard line break", "a  \nb", "<aj>a<br>b<br>\r\n"},
        {"blanks folded", "a   b\tc", "<aj>a b c<br>\r\n"},
        {"CR LF and a byte order mark", "\xEF\xBB\xBFone\r\ntwo\r\n\r\nthree", "<aj>one two<br>\r\n<br>three<br>\r\n"},
        {"UTF-8 to Latin-1",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "<aj>Gr\xFC\xDF"
         "e<br>\r\n"},
        {"a word longer than a line can hold in glued pieces",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "<aj>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx<rem>xxxxxxxxxx<br>\r\n"},
        {"an HTML comment is the maker's own", "<!-- note -->\n\ntext", "<aj>text<br>\r\n"},
        {"plain text: every character stands for itself, a short line alone is a heading",
         "# not a heading\n  *x*  <tag>\n\n1. two",
         "<aj># not a heading *x* <char <>tag><br>\r\n<br><b>1. two</b><br>\r\n", true},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        import_result_t out;
        // A refused row ends the whole test here, because its text and warnings would say nothing;
        // a row that merely gives other text is reported and the loop goes on.
        ASSERT_TRUE(ImportMarkdown(r.source, r.plain, Sizes, &out)) << out.error;
        EXPECT_EQ(out.text, r.article);
        // The message is built only when the check fails, and then there is at least one warning,
        // so warnings[0] is not read from an empty list.
        EXPECT_TRUE(out.warnings.empty()) << out.warnings[0];
    }
}

TEST(Import, WhatCannotBeWrittenIsNamedWithItsLine)
{
    struct {
        const char* name;
        const char* source;
        const char* says;
        // Also chooses where the message is looked for: in `error` when the import must fail, in
        // the first warning when it must succeed.
        bool refused;  // else imported with a warning
    } rows[] = {
        {"a character Latin-1 lacks", "ok\n\nthe \xE2\x82\xAC sign",
         "3: '\xE2\x82\xAC' (U+20AC) is not a Latin-1 character, and articles are Latin-1 text; write EUR instead",
         true},
        {"one that an entity names", "ok\r\n\r\na &mdash; b", "3: '\xE2\x80\x94' (U+2014) is not a Latin-1", true},
        {"text that is not UTF-8", "ok\n\xE9t\xE9", "2: not UTF-8 text (the byte 0xE9): save the file as UTF-8", true},
        {"a link target with a blank", "x\n\n[a](<my notes.txt>)", "3: the link to 'my notes.txt' is left out", false},
        {"a link target the reader never opens", "[a](-x)", "1: the link to '-x' is left out (its text stays)", false},
        {"a picture that does not load", "![a](missing.jpg)", "1: the picture 'missing.jpg' does not load here", false},
        {"a page break with nothing before it", "---\n\ntext", "1: a page break with nothing before it", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        import_result_t out;
        const bool done = ImportMarkdown(r.source, false, Sizes, &out);
        EXPECT_EQ(done, !r.refused);
        // With no warning at all this is an empty string, which fails the check below and so shows
        // that the warning did not come.
        const std::string said = r.refused ? out.error : out.warnings.empty() ? "" : out.warnings[0];
        // rfind from position 0 can match only at the very start, so this asks whether the message
        // begins with `says`. A row may therefore stop early, as the one for &mdash; does after
        // "is not a Latin-1".
        EXPECT_EQ(said.rfind(r.says, 0), 0u) << said;
    }
}

// A licence of 35 KB as a maker would bring it: every page fits the page
// area, nothing lint reports, and the magazine's < and > as written.
TEST(Import, ALongTextBecomesPagesThatFitAndLintClean)
{
    // A path of Debian and its relatives; on a system without the file the test is skipped, not
    // failed.
    const fs::path licence = "/usr/share/common-licenses/GPL-3";
    if (!fs::exists(licence)) GTEST_SKIP() << "no " << licence;
    const support::temp_folder_t folder("vusk_import");
    const fs::path& dir = folder.path();
    ASSERT_EQ(RunCommand(CmdNew, {"new", dir.string(), "--title", "Import", "--date", "May 2026"}), 0);
    // Imported from a copy inside the new issue, since the article is looked for beside its
    // source, as licence.aua.
    Write(dir / "licence.txt", Read(licence));
    // Kept so that the process can return to it after the import, whatever directory the command
    // leaves it in.
    const fs::path home = fs::current_path();
    EXPECT_EQ(RunCommand(CmdImport, {"import", (dir / "licence.txt").string()}), 0);
    fs::current_path(home);
    // Lets go of the issue's archive before `folder` is destroyed at the end of the test, as
    // Windows cannot remove an open file.
    pfsetarchive("");
    const std::string article = Read(dir / "licence.aua");
    // Starts at 1 because <newpage> separates pages: two of them make three pages.
    int pages = 1;
    for (size_t at = article.find("<newpage>"); at != std::string::npos; at = article.find("<newpage>", at + 1))
        pages++;
    EXPECT_GT(pages, 15);
    EXPECT_LE(pages, 50);
    // The licence writes the address between < and >. Only the < needs the <char <> form; the >
    // stands for itself.
    EXPECT_NE(article.find("<char <>https://fsf.org/>"), std::string::npos);
    // The first line feed must be the second half of the first CR LF. A bare line feed earlier in
    // the text would make the left side smaller.
    EXPECT_EQ(article.find('\n'), article.find("\r\n") + 1) << "CR LF line ends";
}

}  // namespace
