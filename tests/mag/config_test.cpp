// The configuration table: reading lines, cutting fields, the lookups.
#include <gtest/gtest.h>

#include <string>

#include "mag/config.h"
#include "sound/sound.h"
#include "tests/portable.h"

namespace {

// One expected table row: the first two words of a line and the text left after them.
struct LineCase {
    const char* w1;
    const char* w2;
    const char* text;
};

// Rows are compared in table order. The count is asserted first, so on a mismatch the helper
// returns before it indexes cfg_lines past the filled rows; the calling test still runs on.
void ExpectTable(std::initializer_list<LineCase> lines)
{
    ASSERT_EQ(cfg_count, int(lines.size()));
    int i = 0;
    for (const LineCase& l : lines) {
        EXPECT_STREQ(cfg_lines[i].word1, l.w1) << "line " << i;
        EXPECT_STREQ(cfg_lines[i].word2, l.w2) << "line " << i;
        EXPECT_STREQ(cfg_lines[i].text, l.text) << "line " << i;
        i++;
    }
}

// Each line here ends in a bare LF, which lets the first test derive its variants by inserting CRs
// or cutting off the last character.
const char* const kSample =
    "!music main tune.xm\n"
    "!sound article click1.wav\n"
    "!sound page click2.wav\n"
    "!sound back click3.wav\n"
    "topic news News and rumours\n"
    "news article1 Editorial~the editors\n"
    "news article2 Party report~a reader\n";

}  // namespace

TEST(Config, LineEndingsGiveTheSameTable)
{
    std::string lf = kSample;
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // No final line break: the last character of the last line stays.
    std::string unterminated = lf.substr(0, lf.size() - 1);
    // Blank lines and trailing white space are skipped, never become lines.
    std::string blanks = "\n\n" + lf + "\n  \t\n";
    // Each pass must replace the table, not add to it: the count stays at 7 after the second,
    // third and fourth load.
    for (const std::string& text : {lf, crlf, unterminated, blanks}) {
        // PrintToString shows line breaks as escapes, so a failure tells which variant was loaded.
        SCOPED_TRACE(testing::PrintToString(text));
        LoadConfigText(text);
        ExpectTable({{"!music", "main", "tune.xm"},
                     {"!sound", "article", "click1.wav"},
                     {"!sound", "page", "click2.wav"},
                     {"!sound", "back", "click3.wav"},
                     {"topic", "news", "News and rumours"},
                     {"news", "article1", "Editorial~the editors"},
                     {"news", "article2", "Party report~a reader"}});
        // Loading also fills these globals from the "!music" and "!sound" rows, with no separate
        // call.
        EXPECT_STREQ(music_file, "tune.xm");
        EXPECT_STREQ(sound_article, "click1.wav");
        EXPECT_STREQ(sound_page, "click2.wav");
        EXPECT_STREQ(sound_back, "click3.wav");
    }
}

TEST(Config, BlanksAfterSecondWordAreDroppedAndTextMayBeEmpty)
{
    // The run of blank, tab and two blanks after "b" goes, while double blanks inside the text and
    // the one at its end stay. After "c d" the line break ends the row, so the text is empty and
    // "e" is not pulled in.
    LoadConfigText("a b \t  text with  inner  blanks \nc d\r\ne f");
    ExpectTable({{"a", "b", "text with  inner  blanks "}, {"c", "d", ""}, {"e", "f", ""}});
}

TEST(Config, SingleWordLineTakesNextLinesFirstWord)
{
    // A line break counts as white space while the second word is sought, so "next" completes the
    // row and the rest of its line becomes the text. Two lines give one row.
    LoadConfigText("lonely\nnext word rest\n");
    ExpectTable({{"lonely", "next", "word rest"}});
}

TEST(Config, LongFieldsAreCutAndExtraLinesIgnored)
{
    // A field keeps 63 characters and a closing zero, so 100 characters overrun each of the three.
    std::string w(100, 'w'), t(100, 't');
    std::string text = w + " " + w + " " + t + "\nshort x y\n";
    // With the two lines above this makes 82 lines. "k0" lands in row 2, so "k61" lands in row 63,
    // the last one kept.
    for (int i = 0; i < 80; i++) text += "k" + std::to_string(i) + " v text\n";
    LoadConfigText(text);
    ASSERT_EQ(cfg_count, CFG_MAX_LINES);
    EXPECT_EQ(std::string(cfg_lines[0].word1), std::string(63, 'w'));
    EXPECT_EQ(std::string(cfg_lines[0].word2), std::string(63, 'w'));
    EXPECT_EQ(std::string(cfg_lines[0].text), std::string(63, 't'));
    // The cut-off rest of a field never spills into the next line.
    EXPECT_STREQ(cfg_lines[1].word1, "short");
    EXPECT_STREQ(cfg_lines[CFG_MAX_LINES - 1].word1, "k61");
}

TEST(Config, FirstMatchWinsAndCaseIsIgnored)
{
    LoadConfigText(
        "!MUSIC Main first.xm\n"
        "!music main second.xm\n"
        "TOPIC News News\n"
        "Topic empty Nothing here\n"
        "topic misc Misc\n"
        "NEWS a1 One\n"
        "misc m1 Misc one\n"
        "news a2 Two\n");
    EXPECT_STREQ(music_file, "first.xm");
    EXPECT_STREQ(sound_page, "");  // no line: empty
    // FindTopic counts only "topic" lines, from 0, but returns the row in the whole table. The two
    // music lines fill rows 0 and 1, so topic 0 is row 2.
    EXPECT_EQ(FindTopic(0), 2);
    EXPECT_EQ(FindTopic(1), 3);
    EXPECT_EQ(FindTopic(2), 4);
    // Rows are counted by their first word: rows 5 and 7 begin with "news". "empty" appears only
    // as a second word, so it has no entries.
    EXPECT_EQ(CountEntries("news"), 2);
    EXPECT_EQ(CountEntries("empty"), 0);  // a topic without articles is still a topic
    // The first argument is the position among matching rows, so entry 1 of "news" skips the
    // "misc" row 6 and gives row 7.
    EXPECT_EQ(FindEntry(0, "News"), 5);
    EXPECT_EQ(FindEntry(1, "news"), 7);
    EXPECT_EQ(FindEntry(0, "misc"), 6);

    // Four bytes hold three characters and the closing zero. No size is passed, so the array
    // itself has to be handed over, not a pointer to it.
    char small[4];
    Get_Var(small, "!music", "main");
    EXPECT_STREQ(small, "fir");  // cut to the buffer
}

TEST(Config, SplitTitle)
{
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {
        {"Editorial~the editors", "Editorial", "the editors"},
        {"No tilde at all", "No tilde at all", ""},
        {"~right only", "", "right only"},
        {"a~b~c", "a", "b~c"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The junk proves that an empty part is written as an empty string and not just left
        // alone.
        char left[64] = "junk", right[64] = "junk";
        SplitTitle(c.text, left, right);
        EXPECT_STREQ(left, c.left) << c.text;
        EXPECT_STREQ(right, c.right) << c.text;
    }
    // Each side is cut to two characters and a zero on its own. The right part still starts after
    // the tilde, not where the left part was cut.
    char tiny_left[3], tiny_right[3];
    SplitTitle("abcdef~ghijk", tiny_left, tiny_right);
    EXPECT_STREQ(tiny_left, "ab");
    EXPECT_STREQ(tiny_right, "gh");
}

#include <vector>

#include "data/archive.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

// The destructor body runs before dir is destroyed, so the archive setting leaves this folder's
// vusk.dat while the folder still exists and does not carry over to later tests.
struct TempDir {
    support::temp_folder_t dir{"vusk-cfg", true};
    ~TempDir() { pfsetarchive("none.dat"); }
};

using support::WriteFile;

// An archive holding `contents` as the stored member "VUSK.CFG".
std::vector<uint8_t> OneMemberArchive(std::string_view contents)
{
    // The member name is in capitals and the loose file below in lower case; LoadConfig has to
    // find both.
    return support::ArchiveFile({support::StoredMember("VUSK.CFG", contents)});
}

}  // namespace

TEST(ConfigFile, LooseFileAndArchiveMemberReadTheSame)
{
    TempDir tmp;
    pfsetarchive("vusk.dat");
    EXPECT_EQ(LoadConfig(), 0);  // nothing there yet

    // Without a line break the last byte of the member belongs to the text, so a reader that drops
    // it would give "First~on".
    const std::string text = "topic news News\nnews a1 First~one";  // no final line break
    WriteFile("vusk.dat", OneMemberArchive(text));
    // The archive did not exist at the first call, so it is selected again once it is written.
    ASSERT_EQ(pfsetarchive("vusk.dat"), 1);
    ASSERT_EQ(LoadConfig(), 1);
    ExpectTable({{"topic", "news", "News"}, {"news", "a1", "First~one"}});

    WriteFile("vusk.cfg", text + "\r\n");  // a loose file wins over the member
    ASSERT_EQ(LoadConfig(), 1);
    ExpectTable({{"topic", "news", "News"}, {"news", "a1", "First~one"}});
}

TEST(ConfigFile, LookupFailuresAreReportedWithTheLineThatAsked)
{
    // Headless mode is set before the platform starts, and the reset comes before the lookups
    // because the recorded boxes are later compared as a whole list.
    HeadlessEnable();
    PlatformInit();
    HeadlessReset();
    LoadConfigText("!music main x.xm\r\n\r\ntopic news News\r\ntopic  empty Nothing\r\nnews a1 First\r\n");
    // Arguments count from 0 and messages from 1, so index 2 is reported as topic 3. A failed
    // lookup returns 0, which is also the number of the first row.
    EXPECT_EQ(FindTopic(2), 0);
    EXPECT_EQ(FindEntry(1, "news"), 0);
    EXPECT_EQ(FindEntry(0, "empty"), 0);  // one byte too many in its line's key, say
    EXPECT_EQ(FindEntry(0, "other"), 0);
    // A table without any "topic" line gets a message of its own instead of a count of zero
    // topics.
    LoadConfigText("news a1 First\n");
    EXPECT_EQ(FindTopic(0), 0);
    const auto& boxes = HeadlessMessageBoxes();
    const std::string menu = "Vusk EXCEPTION: 'menu-index not found!'\n",
                      topic = "Vusk EXCEPTION: 'Topic index not found!'\n";
    const std::vector<std::string> want = {
        menu + "vusk.cfg declares 2 topics: there is no topic 3\n",
        topic + "vusk.cfg, line 3: the topic 'news' has 1 article: there is no article 2\n",
        topic + "vusk.cfg, line 4: the topic 'empty' has no articles: no line begins with 'empty'\n",
        topic + "vusk.cfg: the topic 'other' has no articles: no line begins with 'other'\n",
        menu + "vusk.cfg: no 'topic' line declares a menu entry\n",
    };
    std::vector<std::string> shown;
    for (const auto& b : boxes) {
        shown.push_back(b.text);
        EXPECT_EQ(b.title, "Error");
    }
    // Comparing the full list checks that each failed lookup showed exactly one box, in call
    // order.
    EXPECT_EQ(shown, want);
}
