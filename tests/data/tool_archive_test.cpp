// vusk-tool pack, list and extract, run as a magazine maker runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/archive.h"
#include "tests/portable.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The tool is built beside the test suites; the suite runs in its own build
// folder, tests/data.
#ifdef _WIN32
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "vusk-tool.exe"; }
#else
// The path hangs on the working directory, not on the test binary's own place. Started from
// another folder, the suite finds no tool there and SetUp skips the tests instead of failing them.
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "tools" / "vusk-tool"; }
#endif

using support::ReadFile;

using support::WriteFile;

// Gives a test its own temporary folder and one log file inside it. Tool() runs the real program
// through a shell and hands back its status and text, so the tests judge the tool from outside and
// then look at the files it left.
class ToolArchive : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves SetUp and keeps the test body from running, but googletest still
        // calls TearDown, which therefore must not depend on log_ being set.
        if (!fs::exists(ToolPath())) GTEST_SKIP() << "vusk-tool not built";
        ASSERT_TRUE(dir_.made());
        log_ = dir_ / "log.txt";
    }
    void TearDown() override
    {
        pfsetarchive("");  // closed, so that Windows lets the folder go
    }
    std::string Q(const fs::path& p) const { return ShellQuote(p.string()); }
    // Runs the tool with the arguments; returns its exit status, with what
    // it wrote to both outputs in *out.
    int Tool(const std::string& args, std::string* out) const
    {
        // The order of the redirections matters: stdout goes to the log first, then stderr joins
        // it. The other way round, error messages would miss the log. Each run truncates the log,
        // so *out holds the text of one run.
        const std::string cmd = Q(ToolPath()) + " " + args + " > " + Q(log_) + " 2>&1";
        const int rc = RunShellCommand(cmd);
        *out = ReadFile(log_);
        return rc;
    }
    support::temp_folder_t dir_{"vusk-tool-archive"};
    fs::path log_;
};

TEST_F(ToolArchive, PackListExtractRoundTripsAFolder)
{
    const fs::path src = dir_ / "src";
    // The seed is fixed and the standard defines mt19937's sequence, so the noise is the same on
    // each run. Bytes this random give a compressor nothing to gain, which is why the list is
    // expected to show noise.bin as stored.
    std::mt19937 rng(3);
    std::string noise(3000, 0);
    for (char& c : noise) c = char(rng());
    std::string text;
    // Each line is 28 bytes and only seven different ones occur, so the 8400 bytes compress well.
    // The CR LF endings would also show up a file opened in text mode, where Windows changes line
    // ends.
    for (int i = 0; i < 300; ++i) text += "<b>the magazine</b> page " + std::to_string(i % 7) + "\r\n";
    const std::string jpeg = "\xFF\xD8\xFF\xE0" + text;  // compressible, but must stay stored
    WriteFile(src / "vusk.cfg", "topic news News\n");
    WriteFile(src / "article.aua", text);
    WriteFile(src / "noise.bin", noise);
    WriteFile(src / "empty", "");
    WriteFile(src / "tex" / "Stone.JPG", jpeg);
    WriteFile(src / "a" / "b" / "deep.txt", text + text);

    std::string out;
    ASSERT_EQ(Tool("pack --all -o " + Q(dir_ / "one.dat") + " " + Q(src), &out), 0) << out;
    ASSERT_EQ(Tool("pack --all -o " + Q(dir_ / "two.dat") + " " + Q(src), &out), 0) << out;
    // Equal bytes from two runs mean that nothing which varies between them, such as the time or
    // the archive's own name, gets into the file.
    EXPECT_EQ(ReadFile(dir_ / "one.dat"), ReadFile(dir_ / "two.dat")) << "pack is not deterministic";
    // Packing again replaces the archive (Windows' C library will not rename over a file).
    WriteFile(dir_ / "two.dat", "an older issue");
    ASSERT_EQ(Tool("pack --all -o " + Q(dir_ / "two.dat") + " " + Q(src), &out), 0) << out;
    EXPECT_EQ(ReadFile(dir_ / "one.dat"), ReadFile(dir_ / "two.dat"));

    ASSERT_EQ(Tool("list " + Q(dir_ / "one.dat"), &out), 0) << out;
    // Sorted by name; the JPEG stored although it would compress.
    EXPECT_LT(out.find("a/b/deep.txt"), out.find("article.aua"));
    // The spaces are part of the match: names of different length are padded so that the method
    // starts in one column. Changing the column width of the list breaks these three checks. The
    // one above needs them too: find gives the largest value for a missing name, so an absent
    // article.aua would pass there and is caught here.
    EXPECT_NE(out.find("tex/Stone.JPG                            stored"), std::string::npos) << out;
    EXPECT_NE(out.find("article.aua                              lzrw3"), std::string::npos) << out;
    EXPECT_NE(out.find("noise.bin                                stored"), std::string::npos) << out;

    ASSERT_EQ(Tool("extract " + Q(dir_ / "one.dat") + " -C " + Q(dir_ / "out"), &out), 0) << out;
    // The walk goes over the source and looks up the same relative path in the output, so a member
    // that was lost or put in the wrong folder fails under its own name.
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), src);
        EXPECT_EQ(ReadFile(dir_ / "out" / rel), ReadFile(e.path())) << rel;
    }

    // The magazine's reader sees the same bytes.
    ASSERT_EQ(pfsetarchive((dir_ / "one.dat").string().c_str()), 1);
    // The member was packed as tex/Stone.JPG; asking for it in other case checks that the reader's
    // lookup ignores case in both the folder and the file part.
    pFILE* f = pfopen("TEX/stone.jpg", "rb");
    ASSERT_NE(f, nullptr);
    std::string got(jpeg.size(), 0);
    EXPECT_EQ(pfread(got.data(), 1, got.size(), f), jpeg.size());
    EXPECT_EQ(got, jpeg);
    EXPECT_NE(pfstream(f), nullptr);  // stored, so the JPEG decoder can read it raw
    pfclose(f);
}

TEST_F(ToolArchive, ExtractsNamedMembersAndReportsErrors)
{
    const fs::path src = dir_ / "src";
    WriteFile(src / "keep.txt", "keep");
    WriteFile(src / "skip.txt", "skip");
    std::string out;
    ASSERT_EQ(Tool("pack --all -o " + Q(dir_ / "a.dat") + " " + Q(src), &out), 0) << out;
    // The name is given in capitals while the member is keep.txt, so choosing members ignores case
    // as well. Naming one member must leave the others unwritten.
    EXPECT_EQ(Tool("extract " + Q(dir_ / "a.dat") + " -C " + Q(dir_ / "out") + " KEEP.TXT", &out), 0) << out;
    EXPECT_EQ(ReadFile(dir_ / "out" / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "skip.txt"));

    struct {
        std::string args;
        std::string says;
    } errors[] = {
        {"extract " + Q(dir_ / "a.dat") + " -C " + Q(dir_ / "out") + " nothere", "no member 'nothere'"},
        {"list " + Q(dir_ / "missing.dat"), "missing.dat: No such file or directory"},
        {"list " + Q(src / "keep.txt"), "not an archive"},
        {"pack " + Q(dir_ / "nofolder"), "not a folder"},
    };
    // The rows use EXPECT, so one wrong message does not hide the rest. Each failure must both
    // exit with 1 and say why.
    for (const auto& e : errors) {
        EXPECT_EQ(Tool(e.args, &out), 1) << e.args;
        EXPECT_NE(out.find(e.says), std::string::npos) << out;
    }

    // A name of 64 characters is one over the limit of 63. The two good files are still in the
    // folder, so the checks below show that one bad name fails the whole pack and leaves no
    // archive, not a partial one.
    WriteFile(src / std::string(64, 'n'), "x");
    EXPECT_EQ(Tool("pack --all -o " + Q(dir_ / "b.dat") + " " + Q(src), &out), 1);
    EXPECT_NE(out.find("name longer than 63 characters"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "b.dat"));
}

// An archive of stored members, written as given (names need not be sound).
std::vector<uint8_t> StoredArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    // Members keep the order they are given in and repeated names stay, which the duplicate rows
    // need: the first and the second copy must reach the extractor in that order.
    std::vector<support::archive_member_t> stored;
    for (const auto& [name, bytes] : members) stored.push_back(support::StoredMember(name, bytes));
    return support::ArchiveFile(stored);
}

// Extraction never writes through a symlink it finds in the target folder,
// refuses names that could deceive a terminal or a shell, and does not let a
// second member of the same name replace the first unless asked to.
TEST_F(ToolArchive, ExtractIsAsCarefulAsTar)
{
#ifdef _WIN32
    GTEST_SKIP() << "symlinks: not made by an ordinary Windows user (nor by Wine)";
#endif
    // This folder lies beside the target folders, within the temporary one, so a write that
    // escapes through a link lands where the checks can see it and is removed from no real place.
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "victim", "untouched");
    // One case: members become an archive, prepare sets up the target, the tool runs with flags,
    // then status, says and check judge the result. A null prepare means the target starts empty.
    struct row_t {
        const char* what;
        std::vector<std::pair<std::string, std::string>> members;
        std::function<void(const fs::path&)> prepare;  // the target folder before extracting
        std::string flags;
        int status;
        std::string says;  // in the output ("" = nothing asked)
        std::function<void(const fs::path&)> check;
    } rows[] = {
        {"symlinked folder",
         {{"link/x.txt", "x"}, {"ok.txt", "ok"}},
         [&](const fs::path& t) { fs::create_symlink(outside, t / "link"); },
         "",
         1,
         "a symlink is in the way at 'link'",
         [&](const fs::path& t) {
             EXPECT_FALSE(fs::exists(outside / "x.txt"));
             EXPECT_EQ(ReadFile(t / "ok.txt"), "ok");  // the other members are written
         }},
        {"symlinked folder deeper",
         {{"a/link/x.txt", "x"}},
         [&](const fs::path& t) {
             // Here the first folder is real and the link is one level down, so looking at just
             // the first part of the path would not be enough. The message must name the link
             // itself, a/link.
             fs::create_directories(t / "a");
             fs::create_symlink(outside, t / "a" / "link");
         },
         "",
         1,
         "'a/link'",
         [&](const fs::path&) { EXPECT_FALSE(fs::exists(outside / "x.txt")); }},
        {"symlinked file",
         {{"victim", "overwritten"}},
         [&](const fs::path& t) { fs::create_symlink(outside / "victim", t / "victim"); },
         "--overwrite",
         1,
         "a symlink is in the way at 'victim'",
         [&](const fs::path& t) {
             // The --overwrite flag permits replacing files, not following links: the file outside
             // keeps its text and the link itself is left standing.
             EXPECT_EQ(ReadFile(outside / "victim"), "untouched");
             EXPECT_TRUE(fs::is_symlink(t / "victim"));
         }},
        {"control characters",
         {{"evil\nname\x1b[2J.txt", "x"}, {"fine.txt", "y"}},
         nullptr,
         "",
         1,
         "member 'evil\\nname\\x1B[2J.txt': name has control characters, not written",
         [&](const fs::path& t) {
             // Counting the entries proves that the refused member was not written under some
             // altered name either; fine.txt must be the one entry.
             EXPECT_EQ(std::distance(fs::directory_iterator(t), fs::directory_iterator()), 1);
             EXPECT_EQ(ReadFile(t / "fine.txt"), "y");
         }},
        {"duplicate",
         {{"same.txt", "first"}, {"same.txt", "second"}},
         nullptr,
         "",
         1,
         "member 'same.txt': duplicate name, not written",
         [&](const fs::path& t) { EXPECT_EQ(ReadFile(t / "same.txt"), "first"); }},
        {"duplicate with --overwrite",
         {{"same.txt", "first"}, {"same.txt", "second"}},
         nullptr,
         "--overwrite",
         0,
         "",
         [&](const fs::path& t) { EXPECT_EQ(ReadFile(t / "same.txt"), "second"); }},
        {"a file from before is replaced, not written through",
         {{"old.txt", "new"}},
         [&](const fs::path& t) {
             WriteFile(t / "old.txt", "before");
             // Two names now share one file. Opening old.txt and writing into it would change
             // hard.txt too; putting a new file in its place leaves hard.txt with the old text. No
             // flag is needed, since the duplicate rule concerns members of one archive, not files
             // from before.
             fs::create_hard_link(t / "old.txt", outside / "hard.txt");
         },
         "",
         0,
         "",
         [&](const fs::path& t) {
             EXPECT_EQ(ReadFile(t / "old.txt"), "new");
             EXPECT_EQ(ReadFile(outside / "hard.txt"), "before");
         }},
    };
    int n = 0;
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        // Both names take the same number because n is raised on the next line: the first row uses
        // target0 and a0.dat. Separate folders keep one row's links and files out of the next.
        const fs::path target = dir_ / ("target" + std::to_string(n));
        const fs::path archive = dir_ / ("a" + std::to_string(n++) + ".dat");
        fs::create_directories(target);
        WriteFile(archive, StoredArchive(r.members));
        // The target must exist by now, as links are made inside it, and the test for null is
        // needed because calling an empty std::function throws.
        if (r.prepare) r.prepare(target);
        std::string out;
        EXPECT_EQ(Tool("extract " + Q(archive) + " -C " + Q(target) + " " + r.flags, &out), r.status) << out;
        if (!r.says.empty()) {
            EXPECT_NE(out.find(r.says), std::string::npos) << out;
        }
        // Checked for all rows, since any message may quote a member name. A raw newline cannot be
        // looked for this way, as the output has line ends of its own.
        EXPECT_EQ(out.find_first_of("\x1b"), std::string::npos) << "a control character reached the output";
        r.check(target);
    }
    // list escapes names the same way.
    WriteFile(dir_ / "ctl.dat", StoredArchive({{"bell\a", "x"}}));
    std::string out;
    // Listing such a name succeeds with 0, whereas extracting one gives 1: it is shown in escaped
    // form and nothing is written under it.
    EXPECT_EQ(Tool("list " + Q(dir_ / "ctl.dat"), &out), 0);
    EXPECT_NE(out.find("bell\\x07"), std::string::npos) << out;
}

#ifndef _WIN32  // symlinks, sparse files and memory limits through a POSIX shell
// Packing checks a file's size before reading it, fails cleanly when memory
// runs out, and packs a symlink only when it leads to a file in the folder.
TEST_F(ToolArchive, PackIsAsCarefulAsTar)
{
#if defined(__SANITIZE_ADDRESS__)
    const bool limits = false;  // the sanitizer's shadow memory needs more than any limit leaves
#else
    const bool limits = true;
#endif
    const fs::path outside = dir_ / "outside";
    WriteFile(outside / "secret.txt", "secret");
    // Resizing needs an existing file, hence the empty write first. The size is 64 bits wide
    // because 4,400,000,000 is above 2^32 = 4,294,967,296 and must be refused by size;
    // 3,000,000,000 is below it, so that file passes the size check and fails for memory.
    auto sparse = [](const fs::path& p, uint64_t size) {
        WriteFile(p, "");
        fs::resize_file(p, size);
    };
    struct row_t {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool needs_limit;
        int status;
        std::vector<std::string> says;
        std::vector<std::string> members;  // what list shows, when it packed
    } rows[] = {
        {"huge sparse file under a memory limit",
         [&](const fs::path& d) { sparse(d / "huge.bin", 3000000000u); },
         true,
         1,
         {"huge.bin: out of memory"},
         {}},
        {"file over 4 GB, not read",
         [&](const fs::path& d) { sparse(d / "over.bin", 4400000000u); },
         true,
         1,
         {"over.bin: larger than 4 GB"},
         {}},
        {"outside symlink",
         [&](const fs::path& d) {
             // An ordinary file beside the two links shows that a warning neither stops the pack
             // nor changes its status of 0.
             WriteFile(d / "inner.txt", "inner");
             fs::create_symlink(outside / "secret.txt", d / "passwd");
             fs::create_symlink(outside, d / "folder");
         },
         false,
         0,
         {"passwd: warning: symlink to outside the folder, not packed",
          "folder: warning: symlink to outside the folder, not packed"},
         {"inner.txt"}},
        {"inside symlink",
         [&](const fs::path& d) {
             WriteFile(d / "sub" / "real.txt", "real");
             // A relative link target is resolved from the folder holding the link, so this leads
             // to sub/real.txt inside the packed folder. Both names are then expected as members.
             fs::create_symlink("sub/real.txt", d / "alias.txt");
         },
         false,
         0,
         {},
         {"alias.txt", "sub/real.txt"}},
    };
    int n = 0;
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needs_limit && !limits) continue;
        const fs::path src = dir_ / ("src" + std::to_string(n));
        const fs::path archive = dir_ / ("p" + std::to_string(n++) + ".dat");
        fs::create_directories(src);
        r.make(src);
        std::string out;
        // 1 GB of address space: enough for the tool, not for the huge file.
        const std::string limit = r.needs_limit ? "ulimit -v 1048576; " : "";
        const std::string cmd =
            limit + Q(ToolPath()) + " pack --all -o " + Q(archive) + " " + Q(src) + " > " + Q(log_) + " 2>&1";
        // The ulimit counts in units of 1024 bytes, so 1048576 is 1,073,741,824 bytes, well under
        // the huge file's size. It is set in the child shell and inherited by the tool, leaving
        // the test process unlimited.
        const int rc = std::system(("sh -c \"" + cmd + "\"").c_str());
        out = ReadFile(log_);
        // The value from system() is a wait status, not an exit code, and WEXITSTATUS has a
        // meaning only once WIFEXITED holds.
        ASSERT_TRUE(WIFEXITED(rc)) << out;
        EXPECT_EQ(WEXITSTATUS(rc), r.status) << out;
        for (const std::string& says : r.says) EXPECT_NE(out.find(says), std::string::npos) << out;
        if (r.status != 0) {
            // A failed pack must leave neither the archive nor its temporary file, and there is
            // then nothing to open, so the row ends here.
            EXPECT_FALSE(fs::exists(archive));
            EXPECT_FALSE(fs::exists(archive.string() + ".tmp"));
            continue;
        }
        ASSERT_EQ(pfsetarchive(archive.c_str()), 1);
        std::vector<std::string> names;
        for (int i = 0; i < pfarchivecount(); i++) {
            archive_entry_t e;
            pfarchiveentry(i, &e);
            names.push_back(e.name);
        }
        // Comparing whole vectors checks order and number too: an entry for the folder sub, or for
        // a link that was warned about, would fail.
        EXPECT_EQ(names, r.members);
    }
}
#endif

TEST_F(ToolArchive, ExtractRefusesNamesLeavingTheFolder)
{
    // One stored member named "../evil".
    const std::vector<uint8_t> file = StoredArchive({{"../evil", "x"}});
    WriteFile(dir_ / "evil.dat", file);
    std::string out;
    // From the target folder out, the name ../evil leads to evil in the temporary folder, which is
    // the path the last check looks at.
    EXPECT_EQ(Tool("extract " + Q(dir_ / "evil.dat") + " -C " + Q(dir_ / "out"), &out), 1);
    EXPECT_NE(out.find("unsafe name"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

}  // namespace
