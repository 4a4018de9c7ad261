#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/startup.h"
#include "data/archive.h"
#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tests/portable.h"
#include "tests/settings_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadCommandLine, LastArgumentOrEmpty)
{
    struct row_t {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<row_t> rows = {
        {{"vusk"}, ""},
        {{"/opt/my games/vusk"}, ""},  // a blank in the program's path forces nothing
        {{"vusk", "-setup"}, "-setup"},
        {{"vusk", "a", "b c"}, "b c"},
        {{"vusk", ""}, ""},
        {{"vusk", std::string(1500, 'y')}, std::string(1023, 'y')},
    };
    for (const row_t& r : rows) {
        std::vector<char*> argv;
        for (const std::string& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ReadCommandLine(int(r.args.size()), argv.data());
        EXPECT_EQ(std::string(cmdline_arg), r.expected);
    }
}

// Runs the program in an empty temporary folder with a fresh settings
// store; the dialog, when it shows, is answered by clicking `button`.
class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        dir = folder.path().string();
        folder.Enter();
        std::ofstream("vusk.cfg").close();  // a magazine's folder, if an empty one
        store.Use(dir);
        HeadlessEnable();
        HeadlessReset();
        force_exit = force_outro = 0;
        sound_on = sfx_on = music_on = 1;
    }
    void TearDown() override
    {
        HeadlessReset();
        store.Forget();
    }
    int Main(std::vector<std::string> args, int button, int mode = IDC_WINDOWED)
    {
        HeadlessSetIdleHook([button, mode] {
            const int d = SetupDialog();
            if (!d || !WindowAlive(d)) return;
            HeadlessSetIdleHook({});
            int x, y, w, h;
            DialogControlRect(d, mode, &x, &y, &w, &h);
            HeadlessPushClick(x + 2, y + 2);
            DialogControlRect(d, button, &x, &y, &w, &h);
            HeadlessPushClick(x + 2, y + 2);
        });
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return VuskMain(int(args.size()), argv.data());
    }
    support::temp_folder_t folder{"vusk-start"};  // entered by SetUp
    std::string dir;                              // set by SetUp
    TestSettingsStore store;
};

TEST_F(Startup, CancelEndsWithStatusZeroAndOpensNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main({"vusk", "x"}, IDC_CANCEL), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessPresentCalls(), 0);
}

TEST_F(Startup, VersionIsPrintedAndNothingElseHappens)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main({"vusk", "--version"}, IDC_START), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vusk " VUSK_VERSION "\n");
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_FALSE(store.Exists());  // no dialog ran, nothing was stored
}

TEST_F(Startup, LoadFailureReportsTheStepAndEndsWithStatusOne)
{
    // A folder with an empty configuration only: no archive, no clock digits.
    EXPECT_EQ(Main({"vusk", "x"}, IDC_START), 1);
    ASSERT_FALSE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessMessageBoxes().back().text,
              "Vusk EXCEPTION: '- error loading clock-font!'\n_clkfont.bmp: not found in " +
                  fs::current_path().string() + "\n");  // the folder as the system names it
    EXPECT_EQ(HeadlessMessageBoxes().back().title, "Error");
    EXPECT_EQ(DisplayWindow(), 0);  // no display window was ever opened
    EXPECT_EQ(HeadlessPresentCalls(), 0);
}

// A window system that refuses its start: tried once more after a pause;
// when that fails too, the program says why in the window system's words.
TEST_F(Startup, AStartThatFailsIsTriedAgainAndSaysWhyItFailed)
{
    const char* const why = "SDL: x11 not available (DISPLAY=:1)";
    struct row_t {
        int failing;  // starts that fail
        int status;   // the program's
        int attempts;
        std::string said;  // standard error
    } rows[] = {
        {0, 0, 1, ""},
        {1, 0, 2, ""},  // the second try opens the dialog
        {2, 1, 2, std::string("vusk: no display: cannot open a window: ") + why + "\n"},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.failing);
        PlatformQuit();
        HeadlessReset();
        HeadlessFailStarts(r.failing, why);
        testing::internal::CaptureStderr();
        const int status = Main({"vusk", "x"}, IDC_CANCEL);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(HeadlessStartAttempts(), r.attempts);
        EXPECT_EQ(said, r.said);
        EXPECT_STREQ(PlatformInitProblem(), r.status ? why : "");
    }
}

}  // namespace

namespace {

// The whole program on the sample issue, when it has been built with its
// outro scene (cmake --build ... --target magazine).
class SampleRun : public Startup {
protected:
    void SetUp() override
    {
        sample = fs::absolute(fs::path("../../magazine"));
        if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
            GTEST_SKIP() << "the sample issue is not built";
        Startup::SetUp();
        fs::current_path(sample);
        // The outro scene may still be missing from the sample issue.
        if (!HasScene()) GTEST_SKIP() << "the sample issue has no outro scene yet";
    }
    void TearDown() override
    {
        if (!dir.empty()) Startup::TearDown();
    }
    static bool HasScene()
    {
        pfsetarchive("vusk.dat");
        pFILE* f = pfopen("vuskspac.p3d", "rb");
        if (f) pfclose(f);
        return f != nullptr;
    }
    // What the run reported, for failure messages.
    static std::string Boxes()
    {
        std::string all;
        for (const headless_msgbox_t& box : HeadlessMessageBoxes()) all += box.title + ": " + box.text + "\n";
        return all;
    }
    static std::string LastLine(const std::string& out)
    {
        const size_t end = out.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        const size_t start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    fs::path sample;
};

// Input for the standing menu once its first frame is shown: the menu
// presents nothing more until something it shows changes.
void WhenTheMenuStands(std::function<void()> input)
{
    HeadlessSetFrameHook([input](int index) {
        if (index != 0) return;
        HeadlessSetIdleHook([input] {
            HeadlessSetIdleHook({});
            input();
        });
    });
}

TEST_F(SampleRun, ClosingTheWindowInTheMenuSkipsTheOutroAndEndsWithZero)
{
    WhenTheMenuStands([] { HeadlessPushClose(); });
    testing::internal::CaptureStdout();
    const int status = Main({"vusk", "x"}, IDC_START);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << Boxes();
    EXPECT_EQ(LastLine(out), "+ stackheap closed. (emulated)");
    EXPECT_EQ(HeadlessPresentCalls(), 1);  // the menu's frame; the outro showed nothing
    EXPECT_EQ(HeadlessLastFrame().width, 640);
    EXPECT_EQ(HeadlessLastFrame().height, 480);
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

#ifndef _WIN32
// TERM, INT and HUP end the run as the close box does, on every screen: the
// normal shutdown runs (the window destroyed, so the display's mode is given
// back; the music stopped), and nothing is stored but what START stored.
TEST_F(SampleRun, EndSignalsEndTheRunAsTheCloseBoxDoes)
{
    const struct {
        const char* screen;
        int signal;
        std::vector<int> keys;  // one each time a new frame was shown; the signal after them
    } rows[] = {
        {"menu", SIGTERM, {}},
        {"article page", SIGINT, {VK_RETURN, VK_RIGHT}},
        {"outro", SIGHUP, {VK_ESCAPE}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.screen);
        HeadlessReset();
        force_exit = force_outro = 0;
        HeadlessOfferFrameMode(1);
        std::string stored;
        int mode_w = 0, mode_h = 0;
        // Driven from the looks at the empty queue: a standing menu or page
        // presents nothing more, the outro presents on. (The setup dialog
        // has the idle hook until the first frame.)
        size_t pushed = 0;
        int polls = 0, presents_at_push = -1;
        const std::function<void()> step = [&] {
            if (polls++ == 0) stored = store.Stored();
            if (pushed < r.keys.size()) {
                if (HeadlessPresentCalls() == presents_at_push) return;
                presents_at_push = HeadlessPresentCalls();
                HeadlessPushKey(r.keys[pushed++]);
                polls = 1;
            } else if (polls == 20) {
                HeadlessDisplayMode(&mode_w, &mode_h);
                raise(r.signal);
            }
        };
        HeadlessSetFrameHook([&](int index) {
            if (index == 0) HeadlessSetIdleHook(step);
        });
        testing::internal::CaptureStdout();
        const int status = Main({"vusk", "x"}, IDC_START, IDC_FULLSCREEN);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, 0) << Boxes();
        EXPECT_EQ(LastLine(out), "+ stackheap closed. (emulated)");
        EXPECT_EQ(mode_w * 10000 + mode_h, 640 * 10000 + 480);  // full screen switched the mode
        int w, h;
        HeadlessDisplayMode(&w, &h);
        EXPECT_EQ(w * 10000 + h, 1024 * 10000 + 768);  // and the end gave the desktop's back
        EXPECT_EQ(module_playing, 0);
        EXPECT_EQ(store.Stored(), stored);
        EXPECT_NE(stored.find("windowed=0"), std::string::npos) << stored;
        EXPECT_TRUE(HeadlessMessageBoxes().empty()) << Boxes();
    }
    // In the setup dialog: as Cancel, nothing stored, no display opened.
    HeadlessReset();
    store.Store("Show setup=0\nbpp=16\nwindowed=1\nsound=0\n");
    HeadlessSetIdleHook([] {
        if (!SetupDialog()) return;
        HeadlessSetIdleHook({});
        raise(SIGTERM);
    });
    EXPECT_EQ(VuskMain(2, std::array<char*, 3>{const_cast<char*>("vusk"), const_cast<char*>("x"), nullptr}.data()), 0);
    EXPECT_EQ(store.Stored(), "Show setup=0\nbpp=16\nwindowed=1\nsound=0\n");
    EXPECT_EQ(HeadlessPresentCalls(), 0);
}
#endif

TEST_F(SampleRun, EscInTheMenuPlaysTheOutroUntilTwoKeys)
{
    WhenTheMenuStands([] {
        HeadlessPushKey(VK_ESCAPE);
        // The outro presents every frame: two keys on its way.
        HeadlessSetFrameHook([](int index) {
            if (index == 7 || index == 9) HeadlessPushKey(VK_ESCAPE);
        });
    });
    testing::internal::CaptureStdout();
    const int status = Main({"vusk", "x"}, IDC_START);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << Boxes();
    EXPECT_EQ(LastLine(out), "+ stackheap closed. (emulated)");
    EXPECT_GT(HeadlessPresentCalls(), 4);
}

}  // namespace
