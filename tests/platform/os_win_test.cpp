// Windows: which targets the shell may open (headless: recorded, not opened).
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// Runs each target through PlatformShellOpen with the headless backend on, checking first the
// return value, then the whole list of recorded opens.
TEST(ShellOpenWin, ProgramsAndScriptsAreNeverRunOnlyOpened)
{
    HeadlessEnable();
    // The record is compared whole at the end, so it has to start empty.
    HeadlessReset();
    struct {
        const char* target;
        int opened;
    } cases[] = {
        {"http://example.com/", 1},
        {"https://example.com/setup.exe", 1},  // the browser's business
        {"mailto:editor@example.com", 1},
        {"notes.txt", 1},
        {"C:\\issue\\readme.TXT", 1},
        {"archive.exe.txt", 1},
        {"setup.exe", 0},
        {"C:\\Windows\\System32\\CMD.EXE", 0},
        {"run.bat", 0},
        {"run.cmd ", 0},  // Windows drops trailing blanks and dots
        {"run.cmd.", 0},
        {"tools/script.js", 0},
        {"shortcut.LNK", 0},
        {"file:///C:/Windows/system32/calc.exe", 0},
        {"FILE:run.vbs?x=1", 0},
        {"-help", 0},
        {"", 0},
    };
    std::vector<std::string> want;
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformShellOpen(c.target), c.opened) << c.target;
        // Kept in table order: the vector comparison below also fails on a reordered or repeated
        // open, or a refused target recorded all the same.
        if (c.opened) want.emplace_back(c.target);
    }
    EXPECT_EQ(HeadlessShellOpens(), want);
    HeadlessReset();
}

}  // namespace
