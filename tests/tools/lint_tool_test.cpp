// vusk-tool lint against the mistakes a maker makes, each one a row on a copy
// of a new issue (vusk-tool new), and the sample issue when it is built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "tests/font_damage.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/files.h"
#include "tools/commands.h"
#include "tools/lint.h"

namespace fs = std::filesystem;

namespace {

void Append(const fs::path& p, const std::string& bytes) { Write(p, Read(p) + bytes); }

// A plain grey BMP of that size.
void Picture(const fs::path& p, int width, int height)
{
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its caller
    // goes on.
    ASSERT_TRUE(support::WriteFile(p, support::Bmp24(width, height, [](int, int) { return 0x808080u; })));
}

void Replace(const fs::path& p, const std::string& from, const std::string& to)
{
    std::string text = Read(p);
    // `from` must occur in the file: for a text that is not found, replace throws
    // std::out_of_range. Only the first occurrence is changed.
    text.replace(text.find(from), from.size(), to);
    Write(p, text);
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) { support::WriteFile(p, bytes); }

// A slanted pattern of greys. The low byte of x * 7 + y * 3 is repeated in all three colour bytes:
// x = 10, y = 2 gives 76 = 0x4C, so the pixel is 0x4C4C4C.
uint32_t Grey(int x, int y) { return uint32_t((x * 7 + y * 3) & 0xFF) * 0x010101u; }

// The issue the rows start from, made once.
fs::path BaseIssue()
{
    // Both statics are set up on the first call, this one first because the command below needs
    // its path.
    static const support::temp_folder_t base("vusk_lint_base");  // removed at exit
    static const bool made =
        RunCommand(CmdNew, {"new", base.path().string(), "--title", "Lint", "--date", "May 2026"}) == 0;
    // Checked on every call, so each test that starts from this issue reports it when the issue
    // could not be made.
    EXPECT_TRUE(made);
    return base.path();
}

struct lint_run_t {
    // Stays -1 until LintMagazine returns, a value that neither a pass (0) nor a failure (1) gives
    // in these tests.
    int status = -1;
    std::vector<lint_message_t> messages;
    // All messages, one to a line, for the output of a failed check.
    std::string Text() const
    {
        std::string s;
        for (const lint_message_t& m : messages) s += LintFormat(m) + "\n";
        return s;
    }
    // File, line, page and kind must match exactly, the text only in part. An error with the right
    // words therefore does not count when a warning is asked for, nor the other way round.
    bool Has(const std::string& file, int line, int page, const std::string& says, bool warning = false) const
    {
        for (const lint_message_t& m : messages)
            if (m.file == file && m.line == line && m.page == page && m.warning == warning &&
                m.text.find(says) != std::string::npos)
                return true;
        return false;
    }
};

lint_run_t Lint(const fs::path& dir)
{
    const fs::path home = fs::current_path();
    lint_run_t r;
    // The messages are collected as data instead of being searched for in printed text, which lets
    // Has compare line and page as numbers.
    LintSetSink([&](const lint_message_t& m) { r.messages.push_back(m); });
    r.status = LintMagazine(dir.string().c_str());
    // The sink refers to the local `r`, so it is taken away before this function returns; a later
    // message would otherwise write through a dangling reference.
    LintSetSink(nullptr);
    pfsetarchive("");  // closed, so that the folder can go (Windows keeps open files)
    fs::current_path(home);
    return r;
}

// Lines "line 1" .. "line n", each ended by a break and on a line of its own.
// The page area holds 24 lines of the body size.
std::string Lines(int n)
{
    std::string t;
    for (int i = 1; i <= n; i++) t += "line " + std::to_string(i) + "<br>\r\n";
    return t;
}

// Copies the folder's entries into `to`, which exists: entry by entry, as
// mingw-w64's std::filesystem takes any two folders for one (it has no inode
// numbers) and will not copy one into the other.
void CopyInto(const fs::path& from, const fs::path& to)
{
    for (const fs::directory_entry& e : fs::directory_iterator(from))
        fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
}

// The ground for the rows below: as the untouched issue gives no message, what lint reports on a
// damaged copy comes from the damage.
TEST(LintTool, ANewIssueLintsClean)
{
    lint_run_t r = Lint(BaseIssue());
    EXPECT_EQ(r.status, 0) << r.Text();
    // Asked for as well as the status, because warnings alone leave the status at 0.
    EXPECT_TRUE(r.messages.empty()) << r.Text();
}

// One row: `make` does the damage to a fresh copy of the issue, and the other fields describe the
// message that must come of it.
struct mistake_t {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* file;
    int line, page;  // where the message must point, from 1 (0: none)
    // A std::string, unlike the other texts, because one row puts its message together at run time
    // from 64 repeated letters.
    std::string says;
    bool warning = false;  // a warning: the magazine shows it as meant, lint passes
};

TEST(LintTool, EveryMistakeFailsWithFileLineAndPage)
{
    // Gives a function that replaces the whole of welcome.aua. The text is captured by value, as
    // the function runs long after this call has ended.
    auto article = [](std::string text) { return [text](const fs::path& d) { Write(d / "welcome.aua", text); }; };
    const std::string two_pages = "<b>One</b>\r\n<br>first page<newpage>\r\nsecond page\r\n";
    const mistake_t mistakes[] = {
        {"LF line ends", article(two_pages + "Line one\nline two\r\n"), "welcome.aua", 4, 2, "line feed alone"},
        {"a tab between words", article(two_pages + "one\ttwo\r\n"), "welcome.aua", 4, 2, "the magazine drops it"},
        {"UTF-8 text", article(two_pages + "caf\xC3\xA9 au lait\r\n"), "welcome.aua", 4, 2, "UTF-8 text"},
        {"an unclosed tag", article(two_pages + "<b bold words\r\nand the rest <i>x</i>\r\n"), "welcome.aua", 4, 2,
         "is not closed before"},
        {"a colour that is no colour", article(two_pages + "<color zzzzzz>dark\r\n"), "welcome.aua", 4, 2,
         "is not a colour"},
        {"a missing glyph", article(two_pages + "a \x81 b\r\n"), "welcome.aua", 4, 2, "has no glyph in verdana.TTF"},
        {"a link to a member only",
         [](const fs::path& d) {
             // The notes are packed into vusk.dat from a folder of their own.
             fs::create_directories(d / "inside");
             Write(d / "inside" / "notes.txt", "notes");
             ASSERT_EQ(RunCommand(CmdPack, {"pack", "--all", "-o", (d / "vusk.dat").string(), (d / "inside").string()}),
                       0);
             // Takes the loose file away again, so that the link's target is found in the archive
             // and nowhere else.
             fs::remove_all(d / "inside");
             Write(d / "welcome.aua", "see <link notes.txt>the notes</link>\r\n");
         },
         "welcome.aua", 1, 1, "lies only inside vusk.dat"},
        {"text past the page's bottom", article("<b>One</b>\r\n<br>first page<newpage>" + Lines(30)), "welcome.aua", 26,
         2, "the rest of page 2 is never shown, from 'line 25 line 26"},
        {"text into the help strip", article("<b>One</b>\r\n<br>first page<newpage>" + Lines(25)), "welcome.aua", 26, 2,
         "from 'line 25' on the text runs into the help strip"},
        {"an article of no topic", [](const fs::path& d) { Append(d / "vusk.cfg", "news extra.aua Extra~me\n"); },
         "vusk.cfg", 7, 0, "no 'topic news ...' line declares it"},
        {"an unknown line", [](const fs::path& d) { Append(d / "vusk.cfg", "!musik main tune.xm\n"); }, "vusk.cfg", 7,
         0, "unknown line '!musik main'"},
        {"a word of megabytes: quoted as a short excerpt",
         [](const fs::path& d) { Append(d / "vusk.cfg", std::string(5'000'000, 'x') + " y z\n"); }, "vusk.cfg", 7, 0,
         "'" + std::string(64, 'x') + "...' (5000000 bytes) is longer than 63 characters"},
        {"a last line of one word", [](const fs::path& d) { Append(d / "vusk.cfg", "start\n"); }, "vusk.cfg", 7, 0,
         "'start' stands alone at the end"},
        {"a topic title cut mid-word",
         [](const fs::path& d) {
             std::string cfg = Read(d / "vusk.cfg");
             // 15 is the length of "Getting started", so only the title is exchanged and the
             // topic's key in front of it stays.
             cfg.replace(cfg.find("Getting started"), 15,
                         "Getting started with a magazine of our own, and everything around it");
             Write(d / "vusk.cfg", cfg);
         },
         "vusk.cfg", 5, 0, "cut mid-word"},
        {"a title over the author",
         [](const fs::path& d) {
             std::string cfg = Read(d / "vusk.cfg");
             // Replaces the 10 characters of "Next steps" and leaves the rest of the line, so the
             // longer title meets the author's name that follows it.
             cfg.replace(cfg.find("Next steps"), 10, "Next steps for the makers of this fine issue");
             Write(d / "vusk.cfg", cfg);
         },
         "vusk.cfg", 6, 0, "runs into 'the editors'"},
        {"a module the player cannot load", [](const fs::path& d) { Write(d / "tune.xm", "not a module"); }, "vusk.cfg",
         1, 0, "cannot be loaded"},
        {"a damaged scene",
         [](const fs::path& d) { Write(d / "vuskspac.p3d", Read(d / "vuskspac.p3d").substr(0, 300)); }, "vuskspac.p3d",
         0, 0, "the outro's scene does not load"},
        {"a damaged texture", [](const fs::path& d) { Write(d / "planet.bmp", "BM garbage"); }, "planet.bmp", 0, 0,
         "cannot be loaded, damaged BMP: header cut short"},
        // Pictures and effects as their decoders and their uses see them.
        {"a texture whose sides are not powers of two",
         [](const fs::path& d) { WriteBytes(d / "planet.bmp", support::Bmp24(220, 193, Grey)); }, "planet.bmp", 0, 0,
         "220 x 193, the texture of object 1 in the outro: sides not powers of two, so the outro scales it to 256 x "
         "256",
         true},
        {"a texture cut short",
         [](const fs::path& d) { Write(d / "planet.bmp", Read(d / "planet.bmp").substr(0, 60000)); }, "planet.bmp", 0,
         0,
         "damaged (cut short: 178 of 256 rows missing, drawn black): the texture of object 1 in the outro is drawn so"},
        {"a texture whose 118 bytes claim 8192 x 8192",
         [](const fs::path& d) { WriteBytes(d / "planet.bmp", support::BmpClaiming(8192, 8192)); }, "planet.bmp", 0, 0,
         "cannot be loaded, 8192 x 8192: a texture is at most 4096 x 4096"},
        {"a background replaced by a 128 x 128 BMP",
         [](const fs::path& d) { WriteBytes(d / "_full.jpg", support::Bmp24(128, 128, Grey)); }, "_full.jpg", 0, 0,
         "128 x 128: the background must be 640 x 480"},
        {"a help strip 1 pixel wide",
         [](const fs::path& d) {
             // The height is right and only the width is wrong, so the message shows that both
             // sides are checked.
             WriteBytes(d / "_help1.jpg", support::JpegFile({.width = 1, .height = 80, .pixel = Grey}));
         },
         "_help1.jpg", 0, 0, "1 x 80: the menu's help strip must be 640 x 80"},
        {"an article's picture cut short",
         [](const fs::path& d) {
             // The 6000 bytes keep the header and 30 of the 64 rows, which leaves the 34 missing
             // rows the message counts.
             Write(d / "rings.bmp", Read(d / "rings.bmp").substr(0, 6000));
             Write(d / "welcome.aua", "one<newpage>\r\nrings <image rings.bmp>\r\n");
         },
         "welcome.aua", 2, 2, "'rings.bmp' is damaged (cut short: 34 of 64 rows missing, drawn black)"},
        {"a JPEG with bytes libjpeg skips",
         [](const fs::path& d) {
             std::vector<uint8_t> jpeg = support::JpegFile({.width = 16, .height = 16, .pixel = Grey});
             // The start marker takes 2 bytes and the JFIF segment 18, so offset 20 is where the
             // next marker begins. The three bytes push back the quantisation table's marker, the
             // 0xdb of the message.
             jpeg.insert(jpeg.begin() + 20, {1, 2, 3});  // between the JFIF marker and the next
             WriteBytes(d / "pic.jpg", jpeg);
             Write(d / "welcome.aua", "the picture <image pic.jpg>\r\n");
         },
         "welcome.aua", 1, 1, "'pic.jpg' is damaged (Corrupt JPEG data: 3 extraneous bytes before marker 0xdb)"},
        {"a 12-bit JPEG",
         [](const fs::path& d) {
             std::vector<uint8_t> jpeg = support::JpegFile({.width = 16, .height = 16, .pixel = Grey});
             // The precision follows the frame marker and its length, two bytes each, hence + 4.
             // Only the claim changes; the picture's data is still that of an 8-bit JPEG.
             jpeg[support::JpegFrameAt(jpeg) + 4] = 12;  // the frame's precision
             WriteBytes(d / "p12.jpg", jpeg);
             Write(d / "welcome.aua", "the picture <image p12.jpg>\r\n");
         },
         "welcome.aua", 1, 1, "Image: cannot read 'p12.jpg': 12-bit JPEG (only 8-bit JPEGs load)"},
        {"an article's picture whose 118 bytes claim 8192 x 8192",
         [](const fs::path& d) {
             // The file can be read from start to end, but the size in its header is over the
             // limit for an article's picture, and the message must quote that size.
             WriteBytes(d / "big.bmp", support::BmpClaiming(8192, 8192));
             Write(d / "welcome.aua", "the picture <image big.bmp>\r\n");
         },
         "welcome.aua", 1, 1, "Image: cannot read 'big.bmp': 8192 x 8192: an article's picture is at most 2560 x 1920"},
        {"an effect of 16-bit stereo",
         [](const fs::path& d) {
             // The 400 bytes are 100 frames of two 16-bit samples. The message points at the line
             // of vusk.cfg that names the effect, not at the sound file.
             WriteBytes(d / "page.wav", support::WavFile(44100, 2, 16, std::vector<uint8_t>(400, 0)));
         },
         "vusk.cfg", 3, 0, "'page.wav': 16-bit stereo PCM at 44,100 Hz: effects must be 8-bit mono"},
        {"a style of a family without its file",
         [](const fs::path& d) {
             fs::remove(d / "serifI.TTF");
             Write(d / "welcome.aua", "<font serif>upright\r\n<br>and <i>slanted</i>\r\n");
         },
         "welcome.aua", 2, 1, "the family 'serif' has no italic style: serifI.TTF is missing (serif.TTF is there)"},
        {"a damaged font whose glyphs do not load",
         [](const fs::path& d) {
             // Only the bold file is damaged, and the bold word stands behind a page break, so
             // both the line and the page must come out as 2.
             Write(d / "serifB.TTF", FontWithTwoBytesLost(Read(d / "serifB.TTF")));
             Write(d / "welcome.aua", "one<newpage>\r\n<font serif>and <b>bold</b>\r\n");
         },
         "welcome.aua", 2, 2, "the font file 'serifB.TTF' is damaged: the outline does not load for 'b'"},
        {"an article over the size limit",
         [](const fs::path& d) { fs::resize_file(d / "welcome.aua", uintmax_t{70} << 20); }, "welcome.aua", 0, 0,
         "cannot be loaded: 70 MB, articles may have at most 64 MB"},
        {"a JPEG named as a BMP",
         [](const fs::path& d) {
             // A whole, loadable picture: the name is the only thing wrong with it, which is why
             // this row expects a warning.
             support::jpeg_spec_t jpeg;
             jpeg.width = 100;
             jpeg.height = 20;
             jpeg.pixel = [](int, int) { return 0x808080u; };
             ASSERT_TRUE(support::WriteFile(d / "bar.bmp", support::JpegFile(jpeg)));
             Write(d / "welcome.aua", "one<newpage>\r\nthe bar <image bar.bmp>\r\n");
         },
         "welcome.aua", 2, 2, "'bar.bmp': a JPEG file named as a BMP", true},
        {"a BMP named as a JPEG",
         [](const fs::path& d) {
             // The same mismatch the other way round. The copy leaves rings.bmp in place under its
             // own name.
             fs::copy_file(d / "rings.bmp", d / "rings.jpg");
             Write(d / "welcome.aua", "rings\r\n<br><imagexy rings.jpg 20 30>\r\n");
         },
         "welcome.aua", 2, 1, "'rings.jpg': a BMP file named as a JPEG", true},
        {"a picture wider than the text area",
         [](const fs::path& d) {
             // 900 pixels less the 310 past the edge leave 590 within the text area.
             Picture(d / "wide.bmp", 900, 20);
             Write(d / "welcome.aua", "one<newpage>\r\n<image wide.bmp>\r\n");
         },
         "welcome.aua", 2, 2,
         "the picture 'wide.bmp' (900 x 20) runs 310 pixels past the right edge of the text area, off"},
        {"a picture taller than the page",
         [](const fs::path& d) {
             // Drawn from the top of the page, 400 pixels reach 40 beyond a page area of 360.
             Picture(d / "tall.bmp", 200, 400);
             Write(d / "welcome.aua", "<image tall.bmp>\r\n");
         },
         "welcome.aua", 1, 1, "'tall.bmp' (200 x 400) reaches 40 pixels into the help strip below the page"},
        {"a picture over another",
         [](const fs::path& d) {
             Picture(d / "a.bmp", 100, 100);
             Write(d / "welcome.aua", "<imagexy a.bmp 20 100>\r\n<imagexy a.bmp 60 150>\r\n");
         },
         "welcome.aua", 2, 1, "lies over the picture 'a.bmp' (line 1) and hides part of it"},
        {"a transparent picture over another",
         [](const fs::path& d) {
             Picture(d / "a.bmp", 100, 100);
             Write(d / "welcome.aua", "<imagexy a.bmp 20 100><imagexytrans a.bmp 60 150>\r\n");
         },
         "welcome.aua", 1, 1, "lies over the picture 'a.bmp' (line 1)", true},
        {"a picture over text",
         [](const fs::path& d) {
             // The words come first and the picture is then set at 0, 0, on top of them. The
             // message points at the picture's line, not at the words'.
             Picture(d / "a.bmp", 100, 100);
             Write(d / "welcome.aua", "words that the picture hides\r\n<imagexy a.bmp 0 0>\r\n");
         },
         "welcome.aua", 2, 1, "lies over text of the page, which it hides"},
        {"a background of another size", [](const fs::path& d) { Write(d / "_full.jpg", Read(d / "_help1.jpg")); },
         "_full.jpg", 0, 0, "640 x 80: the background must be 640 x 480"},
        {"a clock whose width is not ten digits", [](const fs::path& d) { Picture(d / "_clkfont.bmp", 61, 11); },
         "_clkfont.bmp", 0, 0, "is 61 pixels wide: the clock cuts it into ten digits of 6 pixels"},
        {"a topic key declared twice", [](const fs::path& d) { Append(d / "vusk.cfg", "topic start Again\n"); },
         "vusk.cfg", 7, 0, "topic 'start' is declared again (first on line 5)"},
        {"a configuration in UTF-8",
         [](const fs::path& d) { Replace(d / "vusk.cfg", "Getting started", "Aus der M\xC3\xBChle"); }, "vusk.cfg", 5,
         0,
         "the magazine reads the configuration as Latin-1, so 'M\xFChle' shows as 'M\xC3\xBChle'; convert it: "
         "vusk-tool "
         "gen text vusk.cfg vusk.cfg"},
    };
    for (const mistake_t& m : mistakes) {
        SCOPED_TRACE(m.name);
        // A folder for each row, removed at the end of its pass, so that one row's damage cannot
        // cause or hide another row's message.
        const support::temp_folder_t folder("vusk_lint_case");
        const fs::path& dir = folder.path();
        CopyInto(BaseIssue(), dir);
        m.make(dir);
        lint_run_t r = Lint(dir);
        // Any error fails the row of a warning here, even if the expected warning is there too.
        EXPECT_EQ(r.status, m.warning ? 0 : 1) << r.Text();
        // Asks for the expected message among all that came; one mistake may well give rise to
        // others.
        EXPECT_TRUE(r.Has(m.file, m.line, m.page, m.says, m.warning)) << r.Text();
    }
}

// A magazine that cannot start names every file it lacks, in one run.
TEST(LintTool, AMagazineThatCannotStartListsEveryMissingFile)
{
    const support::temp_folder_t folder("vusk_lint_start");
    const fs::path& dir = folder.path();
    CopyInto(BaseIssue(), dir);
    // Six files of different uses go at once: a lint that stopped at the first one missing would
    // fail the checks below.
    for (const char* name : {"_full.jpg", "_clkfont.bmp", "lens.bmp", "vuskspac.pkf", "verdanaB.TTF", "page.wav"})
        fs::remove(dir / name);
    // Present but unreadable, so that the same run must tell a damaged file from a missing one.
    Write(dir / "_help2.jpg", "no picture");
    lint_run_t r = Lint(dir);
    EXPECT_EQ(r.status, 1);
    // These are EXPECTs, not ASSERTs, so one run of the test shows every message that did not
    // come.
    EXPECT_TRUE(r.Has("_full.jpg", 0, 0, "missing: the background of every screen")) << r.Text();
    EXPECT_TRUE(r.Has("_clkfont.bmp", 0, 0, "missing: the clock's ten digits")) << r.Text();
    EXPECT_TRUE(r.Has("_help2.jpg", 0, 0, "cannot be loaded, not a picture")) << r.Text();
    EXPECT_TRUE(r.Has("lens.bmp", 0, 0, "missing: the outro's lens flare")) << r.Text();
    EXPECT_TRUE(r.Has("vuskspac.pkf", 0, 0, "missing: the outro's camera path")) << r.Text();
    EXPECT_TRUE(r.Has("verdanaB.TTF", 0, 0, "the bold of the article list")) << r.Text();
    EXPECT_TRUE(r.Has("vusk.cfg", 3, 0, "sound effect 'page.wav' not found")) << r.Text();
}

TEST(LintTool, TheSampleIssueLintsClean)
{
    const fs::path sample = fs::absolute("../../magazine");
    if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
        GTEST_SKIP() << "the sample issue is not built";
    // Linted where it lies and not as a copy, since this test changes nothing in it.
    lint_run_t r = Lint(sample);
    EXPECT_EQ(r.status, 0) << r.Text();
    // Stricter than the status alone: the sample may not even give a warning.
    EXPECT_TRUE(r.messages.empty()) << r.Text();
}

}  // namespace
