// The program's own folder, which start-up searches for the magazine, read
// at any length: a copy of this suite in a folder whose path takes more than
// 260 bytes in UTF-8 (the buffer Windows' narrow call was given), though far
// fewer characters, names that folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "tests/portable.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportTo = "VUSK_TEST_EXE_DIR_TO";  // set for the copy: where it writes its folder

TEST(ExecutableDir, IsReadAtAnyLength)
{
    if (const char* to = std::getenv(kReportTo); to && *to) {
        ASSERT_TRUE(support::WriteFile(PathFromText(to), PlatformExecutableDir()));
        return;
    }
#ifdef _WIN32
    const char* program = "platform_tests.exe";
#else
    const char* program = "platform_tests";
#endif
    const std::string here = PlatformExecutableDir();
    ASSERT_FALSE(here.empty());
    const fs::path self = PathFromText(here) / program;
    ASSERT_TRUE(fs::exists(self)) << TextFromPath(self);

    const support::temp_folder_t folder("vusk_exe_dir");
    fs::path deep = fs::canonical(folder.path());
    // Three bytes a character: 25 characters are 75 bytes.
    std::string euros;
    for (int i = 0; i < 25; i++) euros += "\xE2\x82\xAC";
    while (TextFromPath(deep).size() <= 320) deep /= PathFromText(euros);
    fs::create_directories(deep);
    fs::copy_file(self, deep / program);
    const fs::path report = folder.path() / "where.txt";
    ASSERT_EQ(setenv(kReportTo, TextFromPath(report).c_str(), 1), 0);
    const int status =
        RunShellCommand(ShellQuote(TextFromPath(deep / program)) + " --gtest_filter=ExecutableDir.IsReadAtAnyLength");
    unsetenv(kReportTo);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(support::ReadFile(report), TextFromPath(deep));
}

}  // namespace
