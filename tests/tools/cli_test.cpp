// vusk-tool's one command-line convention, run as a maker runs the tool: for
// every command, --help on standard output with status 0 and a usage error on
// standard error with status 2; numbers checked; and what pack and play do
// from the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/portable.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/cli.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "vusk-tool.exe"; }
constexpr const char* kCd = "cd /d ";  // the folder may lie on another drive
#else
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "tools" / "vusk-tool"; }
constexpr const char* kCd = "cd ";
#endif

using support::ReadFile;

class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ToolPath())) GTEST_SKIP() << "vusk-tool not built";
        ASSERT_TRUE(folder_.made());
        dir_ = folder_.path();
    }

    // Runs the tool with `args` in the test's folder; its outputs land in out_ and err_.
    int Tool(std::string args)
    {
#ifdef _WIN32
        std::replace(args.begin(), args.end(), '\'', '"');  // cmd.exe quotes with double quotes only
#endif
        const std::string cmd = kCd + ShellQuote(dir_.string()) + " && " +
                                ShellQuote(fs::absolute(ToolPath()).string()) + " " + args + " > out.txt 2> err.txt";
        const int rc = RunShellCommand(cmd);
        out_ = ReadFile(dir_ / "out.txt");
        err_ = ReadFile(dir_ / "err.txt");
        return rc;
    }
    support::temp_folder_t folder_{"vusk_cli_test"};
    fs::path dir_;
    std::string out_, err_;
};

TEST_F(Cli, EveryCommandAnswersHelpAndRefusesWhatItDoesNotKnow)
{
    for (const command_t& c : ToolCommands()) {
        SCOPED_TRACE(c.name);
        for (const char* help : {"--help", "-h"}) {
            EXPECT_EQ(Tool(std::string(c.name) + " " + help), 0);
            EXPECT_EQ(out_.rfind("usage: vusk-tool " + std::string(c.name), 0), 0u) << out_;
            EXPECT_TRUE(err_.empty()) << err_;
        }
        EXPECT_EQ(Tool(std::string(c.name) + " --no-such-option"), 2);
        EXPECT_NE(err_.find("usage: vusk-tool " + std::string(c.name)), std::string::npos) << err_;
        EXPECT_TRUE(out_.empty()) << out_;
    }
    EXPECT_EQ(Tool("--help"), 0);
    EXPECT_NE(out_.find("paginate"), std::string::npos);
    EXPECT_EQ(Tool(""), 2);
    EXPECT_EQ(Tool("nonsense"), 2);
    EXPECT_EQ(Tool("help pack"), 0);
    EXPECT_EQ(out_.rfind("usage: vusk-tool pack", 0), 0u);
    EXPECT_EQ(Tool("--version"), 0);
    EXPECT_EQ(out_.substr(0, out_.find_first_of("\r\n")), "vusk-tool " VUSK_VERSION);  // CR LF on Windows
}

// One voice: every message begins with the command as typed, a usage error
// is status 2 with its reason before the usage, options are read the same
// way everywhere, pages count from 1, and a failed command leaves no folder
// it made.
TEST_F(Cli, EveryCommandSpeaksWithOneVoice)
{
    ASSERT_EQ(Tool("new issue --title One --date 'May 2026'"), 0) << err_;
    std::ofstream(dir_ / "notascene.dat") << "VUSKPACK this is an archive's start";
    fs::create_directories(dir_ / "empty");
    // An unknown tag on the article's second page.
    {
        std::string a = ReadFile(dir_ / "issue" / "welcome.aua");
        a.replace(a.find("<newpage>") + 9, 0, "<nosuchtag>");
        std::ofstream(dir_ / "broken.aua", std::ios::binary) << a;
    }
    struct {
        const char* args;
        int status;
        const char* says;             // the first line on standard error begins so
        const char* never_made = "";  // a folder that must not be there afterwards
    } rows[] = {
        {"gen sfx boom x.wav", 2, "vusk-tool gen sfx: 'boom' is no effect: article, page or back\nusage:"},
        {"texture noise nowhere/t.bmp", 1, "vusk-tool texture: nowhere/t.bmp: cannot write"},
        {"outro --dir nowhere --at 1 -o frames", 1, "vusk-tool outro: cannot enter 'nowhere'", "frames"},
        {"proof -o out/deeper --dir nowhere", 1, "vusk-tool proof: cannot enter 'nowhere'", "out"},
        {"extract missing.dat -C unpacked", 1, "vusk-tool extract: missing.dat: ", "unpacked"},
        {"scene notascene.dat", 1, "vusk-tool scene: notascene.dat does not load: not a scene file"},
        {"image", 2, "vusk-tool image: which picture?\nusage: vusk-tool image"},
        {"lint --dir=nowhere", 1, "vusk-tool lint: cannot enter 'nowhere'"},
        {"lint -- --dir", 2, "vusk-tool lint: unexpected argument '--dir'\nusage: vusk-tool lint"},
        {"lint --dir", 2, "vusk-tool lint: --dir wants a value\nusage:"},
        {"play --seconds=0 m.xm", 2, "vusk-tool play: --seconds '0': a number above 0, at most 3600\nusage:"},
        {"pack --dir=empty", 1, "vusk-tool pack: empty: "},
        {"pack --dir issue other", 2, "vusk-tool pack: the folder twice"},
        {"scene build --keys=k.pkf", 2, "vusk-tool scene build: which description?\nusage: vusk-tool scene"},
        {"paginate broken.aua --dir=issue -o nowhere/b.aua", 1, "vusk-tool paginate: broken.aua:"},
        {"new", 2, "vusk-tool new: where? (DIR)\nusage: vusk-tool new"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        EXPECT_EQ(Tool(r.args), r.status) << err_;
        std::string err = err_;  // with LF line ends, as Windows' CR LF are not the point here
        for (size_t cr = err.find("\r\n"); cr != std::string::npos; cr = err.find("\r\n", cr)) err.erase(cr, 1);
        EXPECT_EQ(err.rfind(r.says, 0), 0u) << err_;
        if (*r.never_made) {
            EXPECT_FALSE(fs::exists(dir_ / r.never_made));
        }
    }
    // The article's second page, as the reader counts it.
    std::ofstream(dir_ / "issue" / "welcome.aua", std::ios::binary) << ReadFile(dir_ / "broken.aua");
    EXPECT_EQ(Tool("proof --dir issue -o pages"), 1);
    EXPECT_NE(err_.find("vusk-tool proof: welcome.aua:"), std::string::npos) << err_;
    EXPECT_NE(err_.find(": page 2: unknown tag 'nosuchtag'!"), std::string::npos) << err_;
}

// The kit quotes the magazine's Latin-1 text in the terminal's encoding: on a
// UTF-8 terminal as the characters they are, else as the bytes stand; a
// Markdown source is quoted as it was written.
TEST_F(Cli, QuotesInTheTerminalsEncoding)
{
    ASSERT_EQ(Tool("new issue --title One --date 'May 2026'"), 0) << err_;
    std::string cfg = ReadFile(dir_ / "issue" / "vusk.cfg");
    cfg.replace(cfg.find("Getting started"), 15, "Aus der M\xC3\xBChle");  // saved as UTF-8
    std::ofstream(dir_ / "issue" / "vusk.cfg", std::ios::binary) << cfg;
    std::ofstream(dir_ / "issue" / "euro.md", std::ios::binary) << "# Prices\n\nTen \xE2\x82\xAC\n";
    struct {
        const char* locale;  // LC_ALL
        const char* command;
        int status;
        const char* says;  // in its output or errors
    } rows[] = {
#ifdef _WIN32
        {"", "lint --dir issue", 1,
         "'M\xC3\xBChle' shows as 'M\xC3\x83\xC2\xBChle'"},  // to a file: UTF-8, as everything the tool writes there
        {"", "import issue/euro.md", 1, "euro.md:3: '\xE2\x82\xAC' (U+20AC) is not a Latin-1 character"},
#else
        {"C.UTF-8", "lint --dir issue", 1, "'M\xC3\xBChle' shows as 'M\xC3\x83\xC2\xBChle'"},
        {"C.UTF-8", "import issue/euro.md", 1, "euro.md:3: '\xE2\x82\xAC' (U+20AC) is not a Latin-1 character"},
        {"C", "lint --dir issue", 1, "'M\xFChle' shows as 'M\xC3\xBChle'"},
#endif
    };
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before ? before : "";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        SCOPED_TRACE(r.locale);
        if (*r.locale) setenv("LC_ALL", r.locale, 1);
        EXPECT_EQ(Tool(r.command), r.status);
        EXPECT_NE((out_ + err_).find(r.says), std::string::npos) << out_ << err_;
    }
    if (before)
        setenv("LC_ALL", kept.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(Cli, NumbersAreChecked)
{
    const char* bad[] = {
        "outro --at abc -o out",          "outro --at -5 -o out",          "outro --at nan -o out",
        "camera k.pkf --at 1,inf",        "play m.xm --seconds 0",         "play m.xm --seconds -1",
        "play m.xm --seconds 1e9",        "play m.xm --seconds x",         "texture noise t.bmp --size 3x",
        "texture noise t.bmp --size 48",  "texture noise t.bmp --scale 0", "texture noise t.bmp --color zz0000",
        "texture noise t.bmp --seed 1.5",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Tool(args), 2);
        EXPECT_NE(err_.find("usage:"), std::string::npos) << err_;
    }
}

TEST_F(Cli, PackPacksAMagazineAndAnEmptyResultFails)
{
    fs::create_directories(dir_ / "empty");
    EXPECT_EQ(Tool("pack --all -o e.dat empty"), 1);
    EXPECT_NE(err_.find("nothing to pack"), std::string::npos) << err_;
    EXPECT_EQ(Tool("pack -o e.dat empty"), 1);
    EXPECT_NE(err_.find("no vusk.cfg"), std::string::npos) << err_;

    ASSERT_EQ(Tool("new issue --title Packed --date 'May 2026'"), 0) << err_;
    std::ofstream(dir_ / "issue" / "notes.txt") << "my notes";
    fs::create_directories(dir_ / "issue" / "pages");
    std::ofstream(dir_ / "issue" / "pages" / "0-0-0.png") << "png";
    ASSERT_EQ(Tool("pack -o issue/vusk.dat issue"), 0) << err_;
    const std::string plan = out_;
    for (const char* loose : {"loose: tune.xm: the music module", "loose: verdana.TTF: a font"})
        EXPECT_NE(out_.find(loose), std::string::npos) << out_;
    for (const char* out :
         {"left out: notes.txt", "left out: outro.desc", "left out: README.txt", "left out: pages/ (1 file)"})
        EXPECT_NE(out_.find(out), std::string::npos) << out_;
    ASSERT_EQ(Tool("list issue/vusk.dat"), 0);
    for (const char* member : {"vusk.cfg", "welcome.aua", "_help1.jpg", "_clkfont.bmp", "page.wav", "lens.bmp",
                               "vuskspac.p3d", "vuskspac.pkf", "planet.bmp", "rings.bmp", "stars.bmp"})
        EXPECT_NE(out_.find(std::string(member) + " "), std::string::npos) << member << "\n" << out_;
    for (const char* not_member : {"tune.xm", "verdana.TTF", "notes.txt", "README.txt", "vusk.dat"})
        EXPECT_EQ(out_.find(std::string(not_member) + " "), std::string::npos) << not_member;

    // What a reader gets, the archive and the files pack names as loose, is
    // a whole magazine: every font the layout opens is among them.
    auto ship = [&](const std::string& to, const std::string& plan) {
        fs::create_directories(dir_ / to);
        fs::copy_file(dir_ / "issue" / "vusk.dat", dir_ / to / "vusk.dat");
        std::istringstream lines(plan);
        int loose = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("loose: ", 0) == 0) {
                const std::string name = line.substr(7, line.find(':', 7) - 7);
                fs::copy_file(dir_ / "issue" / name, dir_ / to / name);
                loose++;
            }
        return loose;
    };
    EXPECT_EQ(ship("shipped", plan), 7);  // the module; verdana, its bold, its italic; serif, its bold; mono
    EXPECT_EQ(Tool("lint --dir shipped"), 0) << out_;

    ASSERT_EQ(Tool("pack --fonts -o issue/vusk.dat issue"), 0) << err_;
    EXPECT_EQ(ship("shipped-fonts", out_), 1);  // the module
    EXPECT_EQ(Tool("lint --dir shipped-fonts"), 0) << out_;
    ASSERT_EQ(Tool("list shipped-fonts/vusk.dat"), 0);
    EXPECT_NE(out_.find("verdana.TTF "), std::string::npos) << out_;
}

// gen images on its own, in a folder without fonts, with a title typed in UTF-8.
TEST_F(Cli, GenImagesNeedsNoFontsBesideIt)
{
    ASSERT_EQ(Tool("gen images strips --shared --title 'Ausgabe f\xC3\xBCr Sie' --date 'Mai 2026'"), 0) << err_;
    for (const char* name : {"_full.jpg", "_help1.jpg", "_help2.jpg", "_topbar.jpg", "_clkfont.bmp"})
        EXPECT_TRUE(fs::exists(dir_ / "strips" / name)) << name;
    EXPECT_FALSE(fs::exists(dir_ / "verdana.TTF"));
    EXPECT_EQ(Tool("gen images strips --shared --title '\xE2\x82\xAC'"), 2);  // the euro sign is not Latin-1
    EXPECT_NE(err_.find("outside Latin-1"), std::string::npos) << err_;
}

TEST_F(Cli, PlayShowsItsProgressOnTheAudioDevice)
{
    ASSERT_EQ(Tool("gen music tune.xm --short"), 0) << err_;
    // The suites run with SDL's dummy audio driver: a device that plays nothing.
    EXPECT_EQ(Tool("play tune.xm --seconds 0.3"), 0) << err_;
    EXPECT_NE(out_.find("0:00 / 0:3"), std::string::npos) << out_;
    EXPECT_NE(out_.find("4 channels  125 BPM"), std::string::npos) << out_;
    EXPECT_NE(out_.find("end"), std::string::npos) << out_;
}

}  // namespace
