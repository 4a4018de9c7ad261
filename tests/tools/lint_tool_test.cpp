// vusk-tool lint on the sample issue (when it has been built).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace fs = std::filesystem;

namespace {

int RunCommand(int (*command)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return command(int(argv.size()), argv.data());
}

// lint used to pass a magazine that cannot start: the outro's files and the
// flare picture are named by no configuration line, yet start-up needs them.
TEST(LintTool, SampleIssuePassesAndAMissingStartFileFails)
{
    const fs::path sample = fs::absolute("../../magazine");
    if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
        GTEST_SKIP() << "the sample issue is not built";
    const fs::path old_dir = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / "vusk_lint_tool_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(sample))
        if (e.is_regular_file() && e.path().extension() != ".dat")
            fs::copy_file(e.path(), dir / e.path().filename());

    testing::internal::CaptureStdout();
    const int whole = RunCommand(CmdLint, {"lint", "--dir", sample.string()});
    fs::current_path(old_dir);
    ASSERT_EQ(RunCommand(CmdExtract, {"extract", (sample / "vusk.dat").string(), "-C", (dir / "pack").string()}), 0);
    for (const char* name : {"vuskspac.pkf", "lens.bmp"}) fs::remove(dir / "pack" / name);
    ASSERT_EQ(RunCommand(CmdPack, {"pack", "-o", (dir / "vusk.dat").string(), (dir / "pack").string()}), 0);
    fs::remove_all(dir / "pack");
    const int missing = RunCommand(CmdLint, {"lint", "--dir", dir.string()});
    fs::current_path(old_dir);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(whole, 0) << out;
    EXPECT_EQ(missing, 1) << out;
    EXPECT_NE(out.find("vuskspac.pkf: not found"), std::string::npos) << out;
    EXPECT_NE(out.find("lens.bmp: not found"), std::string::npos) << out;
    EXPECT_EQ(out.find("vuskspac.p3d: not found"), std::string::npos) << out;
    fs::remove_all(dir);
}

}  // namespace
