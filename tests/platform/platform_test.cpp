#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

class Headless : public testing::Test {
protected:
    void SetUp() override
    {
        HeadlessEnable();
        HeadlessReset();
        ASSERT_EQ(PlatformInit(), 1);
    }
    void TearDown() override { HeadlessReset(); }
};

TEST_F(Headless, ServicesAreScripted)
{
    int h, m, s;
    PlatformLocalTime(&h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 120000);
    HeadlessSetLocalTime(23, 59, 7);
    PlatformLocalTime(&h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 235907);

    EXPECT_EQ(PlatformMessageBox("first", "Error", MB_KIND_OK), MB_ANSWER_OK);
    HeadlessSetMessageBoxAnswer(MB_ANSWER_CANCEL);
    EXPECT_EQ(PlatformMessageBox("second\nline", "ERROR", MB_KIND_OKCANCEL_ERROR), MB_ANSWER_CANCEL);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 2u);
    EXPECT_EQ(HeadlessMessageBoxes()[1].text, "second\nline");
    EXPECT_EQ(HeadlessMessageBoxes()[1].title, "ERROR");
    EXPECT_EQ(HeadlessMessageBoxes()[1].kind, MB_KIND_OKCANCEL_ERROR);

    EXPECT_EQ(PlatformShellOpen(""), 0);
    EXPECT_EQ(PlatformShellOpen(nullptr), 0);
    EXPECT_EQ(PlatformShellOpen("http://example.org/a b"), 1);
    ASSERT_EQ(HeadlessShellOpens().size(), 1u);
    EXPECT_EQ(HeadlessShellOpens()[0], "http://example.org/a b");
}

TEST(PlatformClock, SleepAdvancesTheMonotonicClock)
{
    const uint32_t start = PlatformMillis();
    PlatformSleep(30);
    const uint32_t elapsed = PlatformMillis() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);  // loose: only a stuck clock fails
}

// The real shell open, with a stand-in xdg-open on PATH that records its
// arguments: the target must arrive as one argument, untouched by any shell.
TEST(PlatformShellOpenReal, TargetIsOneArgumentNeverAShellCommand)
{
    char tmpl[] = "/tmp/vusk-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string log = dir + "/args";
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << log << ".tmp\nmv " << log
               << ".tmp " << log << "\n";
    }
    fs::permissions(dir + "/xdg-open", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string old_headless = std::getenv("VUSK_HEADLESS") ? std::getenv("VUSK_HEADLESS") : "";
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    unsetenv("VUSK_HEADLESS");
    const std::string target = "file name; touch " + dir + "/pwned $(id) `id` 'q\"";
    const int started = PlatformShellOpen(target.c_str());
    setenv("PATH", old_path.c_str(), 1);
    if (!old_headless.empty())
        setenv("VUSK_HEADLESS", old_headless.c_str(), 1);
    ASSERT_EQ(started, 1);
    for (int i = 0; i < 500 && !fs::exists(log); ++i)  // loose: up to 5 s
        PlatformSleep(10);
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "1|" + target + "|");
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    fs::remove_all(dir);
}

TEST(PlatformKeys, SdlKeysBecomeVirtualKeyCodes)
{
    struct row_t {
        int sdl, vk;
    };
    const row_t rows[] = {
        {SDLK_a, 65},      {SDLK_x, 88},       {SDLK_z, 90},        {SDLK_0, 48},
        {SDLK_9, 57},      {SDLK_RETURN, 13},  {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},
        {SDLK_LEFT, 37},   {SDLK_UP, 38},      {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},
        {SDLK_F1, 112},    {SDLK_F9, 120},     {SDLK_F12, 123},     {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},    {SDLK_PAGEUP, 33},   {SDLK_PAGEDOWN, 34},
        {SDLK_HOME, 36},   {SDLK_END, 35},     {SDLK_DELETE, 46},   {SDLK_KP_0, 96},
        {SDLK_KP_9, 105},  {SDLK_LSHIFT, 16},  {SDLK_F13, 0},       {SDLK_MENU, 0},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(VirtualKeyFromSdl(r.sdl), r.vk) << SDL_GetKeyName(r.sdl);
}

// ---- windows and messages ----

int destroyed_window = 0;
int last_message_kind = 0;
int RecordingProc(int window, const msg_t& msg)
{
    last_message_kind = msg.kind;
    if (msg.kind == MSG_DESTROY)
        destroyed_window = window;
    return 0;
}

TEST_F(Headless, CloseIsDestroyedByDefaultAndInputGoesToTheTopWindow)
{
    window_desc_t desc;
    desc.client_w = 100;
    desc.client_h = 50;
    desc.proc = RecordingProc;
    const int a = WindowCreate(desc);
    const int b = WindowCreate(desc);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    HeadlessPushKey(65);
    HeadlessPushClose();
    msg_t msg;
    ASSERT_EQ(MessageGet(&msg), 1);
    EXPECT_EQ(msg.window, b);
    EXPECT_EQ(msg.kind, MSG_KEYDOWN);
    EXPECT_EQ(msg.wparam, 65);
    ASSERT_EQ(MessageGet(&msg), 1);
    MessageDispatch(msg);
    EXPECT_EQ(destroyed_window, b);
    EXPECT_FALSE(WindowAlive(b));
    EXPECT_TRUE(WindowAlive(a));
    HeadlessPushResize(30, 20);  // now reaches a
    ASSERT_EQ(MessageGet(&msg), 1);
    EXPECT_EQ(msg.window, a);
    int l, t, r, btm;
    ASSERT_EQ(WindowClientRect(a, &l, &t, &r, &btm), 1);
    EXPECT_EQ(r - l, 30);
    EXPECT_EQ(btm - t, 20);
    MessagePostQuit(0);
    ASSERT_EQ(MessageGet(&msg), 1);
    EXPECT_EQ(msg.kind, MSG_QUIT);
    EXPECT_EQ(MessagePeek(), 0);
}

// ---- dialogs ----

int commands[8];
int command_count = 0;
int DialogProc(int, const msg_t& msg)
{
    if (msg.kind == MSG_COMMAND && command_count < 8)
        commands[command_count++] = msg.wparam;
    return 0;
}

constexpr dialog_control_t test_controls[] = {
    {1, CONTROL_BUTTON, "OK", 100, 50, 40, 14, 0},
    {10, CONTROL_RADIO, "one", 10, 10, 40, 10, 1},
    {11, CONTROL_RADIO, "two", 10, 22, 40, 10, 1},
    {20, CONTROL_RADIO, "other group", 60, 10, 40, 10, 2},
    {30, CONTROL_CHECKBOX, "box", 10, 40, 40, 10, 0},
};

void ClickControl(int dialog, int id)
{
    int x, y, w, h;
    ASSERT_EQ(DialogControlRect(dialog, id, &x, &y, &w, &h), 1);
    HeadlessPushClick(x + w / 2, y + h / 2);
    msg_t msg;
    while (MessageGet(&msg))
        MessageDispatch(msg);
}

TEST_F(Headless, DialogControlsTickAndSendTheirCommands)
{
    command_count = 0;
    const dialog_template_t tmpl{"Test", 150, 70, test_controls};
    const int d = DialogCreate(tmpl, DialogProc);
    ASSERT_GT(d, 0);
    int x, y, w, h;
    ASSERT_EQ(DialogControlRect(d, 1, &x, &y, &w, &h), 1);
    EXPECT_EQ(w, 60);  // 40 dialog units across
    EXPECT_EQ(h, 22);  // 14 dialog units down: 14 * 13 / 8

    DialogCheck(d, 10, 1);
    DialogCheck(d, 20, 1);
    ClickControl(d, 11);  // unticks its own group only
    EXPECT_EQ(DialogIsChecked(d, 10), 0);
    EXPECT_EQ(DialogIsChecked(d, 11), 1);
    EXPECT_EQ(DialogIsChecked(d, 20), 1);
    ClickControl(d, 30);
    ClickControl(d, 30);
    ClickControl(d, 30);
    EXPECT_EQ(DialogIsChecked(d, 30), 1);
    DialogEnable(d, 10, 0);
    ClickControl(d, 10);  // greyed: no tick, no command
    EXPECT_EQ(DialogIsChecked(d, 10), 0);
    ClickControl(d, 1);
    ASSERT_EQ(command_count, 5);
    EXPECT_EQ(commands[0], 11);
    EXPECT_EQ(commands[3], 30);
    EXPECT_EQ(commands[4], 1);

    // The close box and a window close both ask for Cancel; the window stays.
    ASSERT_EQ(DialogCloseBoxRect(d, &x, &y, &w, &h), 1);
    HeadlessPushClick(x + 2, y + 2);
    HeadlessPushClose();
    msg_t msg;
    while (MessageGet(&msg))
        MessageDispatch(msg);
    ASSERT_EQ(command_count, 7);
    EXPECT_EQ(commands[5], DIALOG_ID_CANCEL);
    EXPECT_EQ(commands[6], DIALOG_ID_CANCEL);
    EXPECT_TRUE(WindowAlive(d));

    // What is drawn: a greyed control looks different from an enabled one.
    const headless_picture_t enabled_pic = (DialogEnable(d, 10, 1), HeadlessWindowPicture());
    DialogEnable(d, 10, 0);
    const headless_picture_t greyed_pic = HeadlessWindowPicture();
    int dw, dh;
    DialogWindowSize(d, &dw, &dh);
    EXPECT_EQ(greyed_pic.width, dw);
    EXPECT_EQ(greyed_pic.height, dh);
    EXPECT_NE(enabled_pic.pixels, greyed_pic.pixels);
    WindowDestroy(d);
    EXPECT_FALSE(WindowAlive(d));
    EXPECT_EQ(DialogControlRect(d, 1, &x, &y, &w, &h), 0);
}

}  // namespace
