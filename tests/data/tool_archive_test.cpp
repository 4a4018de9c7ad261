// vusk-tool pack, list and extract, run as a magazine maker runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "data/archive.h"
#include "tests/portable.h"

namespace {

namespace fs = std::filesystem;

// The tool is built beside the test suites; the suite runs in its own build
// folder, tests/data.
#ifdef _WIN32
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "vusk-tool.exe"; }
#else
fs::path ToolPath() { return fs::current_path() / ".." / ".." / "tools" / "vusk-tool"; }
#endif

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}


class ToolArchive : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ToolPath()))
            GTEST_SKIP() << "vusk-tool not built";
        std::string tmpl = (fs::temp_directory_path() / "vusk-tool-archive-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        log_ = dir_ / "log.txt";
    }
    void TearDown() override
    {
        pfsetarchive("");  // closed, so that Windows lets the folder go
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    std::string Q(const fs::path& p) const { return ShellQuote(p.string()); }
    // Runs the tool with the arguments; returns its exit status, with what
    // it wrote to both outputs in *out.
    int Tool(const std::string& args, std::string* out) const
    {
        const std::string cmd = Q(ToolPath()) + " " + args + " > " + Q(log_) + " 2>&1";
        const int rc = RunShellCommand(cmd);
        *out = ReadFile(log_);
        return rc;
    }
    fs::path dir_, log_;
};

TEST_F(ToolArchive, PackListExtractRoundTripsAFolder)
{
    const fs::path src = dir_ / "src";
    std::mt19937 rng(3);
    std::string noise(3000, 0);
    for (char& c : noise)
        c = char(rng());
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "<b>the magazine</b> page " + std::to_string(i % 7) + "\r\n";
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
    EXPECT_EQ(ReadFile(dir_ / "one.dat"), ReadFile(dir_ / "two.dat")) << "pack is not deterministic";
    // Packing again replaces the archive (Windows' C library will not rename over a file).
    WriteFile(dir_ / "two.dat", "an older issue");
    ASSERT_EQ(Tool("pack --all -o " + Q(dir_ / "two.dat") + " " + Q(src), &out), 0) << out;
    EXPECT_EQ(ReadFile(dir_ / "one.dat"), ReadFile(dir_ / "two.dat"));

    ASSERT_EQ(Tool("list " + Q(dir_ / "one.dat"), &out), 0) << out;
    // Sorted by name; the JPEG stored although it would compress.
    EXPECT_LT(out.find("a/b/deep.txt"), out.find("article.aua"));
    EXPECT_NE(out.find("tex/Stone.JPG                            stored"), std::string::npos) << out;
    EXPECT_NE(out.find("article.aua                              lzrw3"), std::string::npos) << out;
    EXPECT_NE(out.find("noise.bin                                stored"), std::string::npos) << out;

    ASSERT_EQ(Tool("extract " + Q(dir_ / "one.dat") + " -C " + Q(dir_ / "out"), &out), 0) << out;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file())
            continue;
        const fs::path rel = fs::relative(e.path(), src);
        EXPECT_EQ(ReadFile(dir_ / "out" / rel), ReadFile(e.path())) << rel;
    }

    // The magazine's reader sees the same bytes.
    ASSERT_EQ(pfsetarchive((dir_ / "one.dat").string().c_str()), 1);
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
    for (const auto& e : errors) {
        EXPECT_EQ(Tool(e.args, &out), 1) << e.args;
        EXPECT_NE(out.find(e.says), std::string::npos) << out;
    }

    WriteFile(src / std::string(64, 'n'), "x");
    EXPECT_EQ(Tool("pack --all -o " + Q(dir_ / "b.dat") + " " + Q(src), &out), 1);
    EXPECT_NE(out.find("name longer than 63 characters"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "b.dat"));
}

TEST_F(ToolArchive, ExtractRefusesNamesLeavingTheFolder)
{
    // One stored member named "../evil": header, its byte, the directory.
    std::string file = "VUSKPACK";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i));
    };
    put32(17);  // directory offset
    put32(1);   // one entry
    file += 'x';
    put32(16);  // data offset
    put32(0);   // stored
    put32(1);   // packed size
    put32(1);   // size
    std::string name = "../evil";
    name.resize(64, '\0');
    file += name;
    WriteFile(dir_ / "evil.dat", file);
    std::string out;
    EXPECT_EQ(Tool("extract " + Q(dir_ / "evil.dat") + " -C " + Q(dir_ / "out"), &out), 1);
    EXPECT_NE(out.find("unsafe name"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

}  // namespace
