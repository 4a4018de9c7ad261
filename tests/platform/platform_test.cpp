#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "tests/portable.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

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
    for (const char* option : {"--help", "--manual", "-x", "-"})  // would reach the opener as options
        EXPECT_EQ(PlatformShellOpen(option), 0) << option;
    EXPECT_EQ(PlatformShellOpen("http://example.org/a b"), 1);
    ASSERT_EQ(HeadlessShellOpens().size(), 1u);
    EXPECT_EQ(HeadlessShellOpens()[0], "http://example.org/a b");
}

// A box's text is wrapped for the screen; headless it is logged as given
// (above).
TEST(PlatformBoxText, LinesOfSeventyAtMostWithFileNamesWhole)
{
    const std::string folder = "/home/reader/Zeitschriften/Ausgabe März 2026";  // 44 characters, blanks in it
    const std::string deep = "/home/reader/magazines/of/the/year/two/thousand/and/twenty/six/issue-one";  // 72
    const struct {
        const char* what;
        std::string text, shown;
    } rows[] = {
        {"short lines stay", "Vusk EXCEPTION: '- config not loaded!'\nvusk.cfg: cannot be read\n",
         "Vusk EXCEPTION: '- config not loaded!'\nvusk.cfg: cannot be read\n"},
        {"prose breaks at blanks",
         "Start Vusk in a magazine's folder, or put the program beside vusk.dat, or install it with its sample issue.",
         "Start Vusk in a magazine's folder, or put the program beside vusk.dat,\nor install it with its sample "
         "issue."},
        {"a path with blanks begins a line, with the rest of its line",
         "verdanaB.TTF: not found in " + folder + " or in its vusk.dat",
         "verdanaB.TTF: not found in\n" + folder + " or in its vusk.dat"},
        {"a file name moves whole to the next line",
         "- error loading sfx! (samples have to be 8-bit mono wav): articles/sounds/page.wav",
         "- error loading sfx! (samples have to be 8-bit mono wav):\narticles/sounds/page.wav"},
        {"a path longer than a line ends its lines after separators", "No magazine in " + deep + " here",
         "No magazine in\n/home/reader/magazines/of/the/year/two/thousand/and/twenty/six/\nissue-one here"},
        {"a word longer than a line is cut after seventy characters", std::string(75, 'x') + " end",
         std::string(70, 'x') + "\nxxxxx end"},
        {"seventy characters are no more than seventy bytes would be",
         std::string(34, 'a') + " " + "äöüäöüäöüäöüäöüäöüäöüäöüäöüäöüäöüäö",
         std::string(34, 'a') + " " + "äöüäöüäöüäöüäöüäöüäöüäöüäöüäöüäöüäö"},
    };
    for (const auto& r : rows) {
        const std::string shown = PlatformBoxText(r.text);
        EXPECT_EQ(shown, r.shown) << r.what;
        std::istringstream lines(shown);
        for (std::string line; std::getline(lines, line);) {
            size_t chars = 0;
            for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            EXPECT_LE(chars, size_t(MB_LINE_MAX)) << r.what << ": " << line;
        }
    }
}

TEST(PlatformClock, SleepAdvancesTheMonotonicClock)
{
    const uint32_t start = PlatformMillis();
    PlatformSleep(30);
    const uint32_t elapsed = PlatformMillis() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);  // loose: only a stuck clock fails
}

#ifndef _WIN32  // xdg-open's argument vector; Windows opens with ShellExecuteW
// The real shell open, with a stand-in xdg-open on PATH that records its
// arguments: the target must arrive as one argument, untouched by any shell.
TEST(PlatformShellOpenReal, TargetIsOneArgumentNeverAShellCommand)
{
    const support::temp_folder_t folder("vusk-open");
    ASSERT_TRUE(folder.made());
    const std::string dir = folder.path().string();
    const std::string log = dir + "/args";
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << log << ".tmp\nmv " << log << ".tmp " << log << "\n";
    }
    fs::permissions(dir + "/xdg-open", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string old_headless = std::getenv("VUSK_HEADLESS") ? std::getenv("VUSK_HEADLESS") : "";
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    unsetenv("VUSK_HEADLESS");
    const std::string target = "https://example.org/a name; touch " + dir + "/pwned $(id) `id` 'q\"";
    const int started = PlatformShellOpen(target.c_str());
    setenv("PATH", old_path.c_str(), 1);
    if (!old_headless.empty()) setenv("VUSK_HEADLESS", old_headless.c_str(), 1);
    ASSERT_EQ(started, 1);
    for (int i = 0; i < 500 && !fs::exists(log); ++i)  // loose: up to 5 s
        PlatformSleep(10);
    EXPECT_EQ(support::ReadFile(log), "1|" + target + "|");
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
}
#endif

TEST(PlatformKeys, SdlKeysBecomeVirtualKeyCodes)
{
    struct row_t {
        int sdl, vk;
    };
    const row_t rows[] = {
        {SDLK_a, 65},      {SDLK_x, 88},        {SDLK_z, 90},      {SDLK_0, 48},      {SDLK_9, 57},
        {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_LEFT, 37},   {SDLK_UP, 38},
        {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},     {SDLK_F1, 112},    {SDLK_F9, 120},    {SDLK_F12, 123},
        {SDLK_SPACE, 32},  {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},     {SDLK_PAGEUP, 33}, {SDLK_PAGEDOWN, 34},
        {SDLK_HOME, 36},   {SDLK_END, 35},      {SDLK_DELETE, 46}, {SDLK_KP_0, 96},   {SDLK_KP_9, 105},
        {SDLK_LSHIFT, 16}, {SDLK_F13, 0},       {SDLK_MENU, 0},
    };
    for (const row_t& r : rows) EXPECT_EQ(VirtualKeyFromSdl(r.sdl), r.vk) << SDL_GetKeyName(r.sdl);
}

// ---- windows and messages ----

int destroyed_window = 0;
int last_message_kind = 0;
int RecordingProc(int window, const msg_t& msg)
{
    last_message_kind = msg.kind;
    if (msg.kind == MSG_DESTROY) destroyed_window = window;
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

// A window whose procedure keeps itself open on a close request, as the
// dialogs do: destroyed from outside it goes all the same, after hearing of it.
std::vector<int> kinds_seen;
int KeepOpenProc(int, const msg_t& msg)
{
    kinds_seen.push_back(msg.kind);
    return msg.kind == MSG_CLOSE ? 1 : 0;
}

TEST_F(Headless, WindowsDestroyedFromOutsideOrWithTheDisplayAreClosedThenGone)
{
    window_desc_t desc;
    desc.client_w = 100;
    desc.client_h = 50;
    desc.proc = KeepOpenProc;
    const int a = WindowCreate(desc);
    const int b = WindowCreate(desc);
    kinds_seen.clear();
    HeadlessPushClose();  // an ordinary close: the procedure keeps b open
    msg_t msg;
    while (MessageGet(&msg)) MessageDispatch(msg);
    EXPECT_TRUE(WindowAlive(b));

    HeadlessDestroyFromOutside();  // b, the topmost
    kinds_seen.clear();
    while (MessageGet(&msg)) MessageDispatch(msg);
    EXPECT_EQ(kinds_seen, (std::vector<int>{MSG_CLOSE, MSG_DESTROY}));
    EXPECT_FALSE(WindowAlive(b));
    EXPECT_TRUE(WindowAlive(a));
    EXPECT_EQ(PlatformDisplayLost(), 0);

    HeadlessLoseDisplay();
    EXPECT_EQ(PlatformDisplayLost(), 1);
    while (MessageGet(&msg)) MessageDispatch(msg);
    EXPECT_FALSE(WindowAlive(a));
}

// ---- dialogs ----

int commands[8];
int command_count = 0;
int DialogProc(int, const msg_t& msg)
{
    if (msg.kind == MSG_COMMAND && command_count < 8) commands[command_count++] = msg.wparam;
    return 0;
}

constexpr dialog_control_t test_controls[] = {
    {1, CONTROL_BUTTON, "OK", 100, 50, 40, 14, 0},    {10, CONTROL_RADIO, "one", 10, 10, 40, 10, 1},
    {11, CONTROL_RADIO, "two", 10, 22, 40, 10, 1},    {20, CONTROL_RADIO, "other group", 60, 10, 40, 10, 2},
    {30, CONTROL_CHECKBOX, "box", 10, 40, 40, 10, 0},
};

void ClickControl(int dialog, int id)
{
    int x, y, w, h;
    ASSERT_EQ(DialogControlRect(dialog, id, &x, &y, &w, &h), 1);
    HeadlessPushClick(x + w / 2, y + h / 2);
    msg_t msg;
    while (MessageGet(&msg)) MessageDispatch(msg);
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
    while (MessageGet(&msg)) MessageDispatch(msg);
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

// The keyboard in a dialog: which control has the focus after each key, and
// the commands the keys sent. The template's order is the Tab order.
constexpr dialog_control_t keyboard_controls[] = {
    {1, CONTROL_BUTTON, "OK", 100, 50, 40, 14, 0},    {2, CONTROL_BUTTON, "Cancel", 50, 50, 40, 14, 0},
    {10, CONTROL_RADIO, "one", 10, 10, 40, 10, 1},    {11, CONTROL_RADIO, "two", 10, 22, 40, 10, 1},
    {12, CONTROL_RADIO, "three", 10, 34, 40, 10, 1},  {-1, CONTROL_GROUPBOX, "group", 60, 5, 80, 30, 0},
    {30, CONTROL_CHECKBOX, "box", 70, 10, 40, 10, 0}, {31, CONTROL_CHECKBOX, "greyed", 70, 22, 40, 10, 0},
};

TEST_F(Headless, DialogKeysMoveTheFocusAndPressControls)
{
    const dialog_template_t tmpl{"Keys", 150, 70, keyboard_controls};
    const int d = DialogCreate(tmpl, DialogProc);
    ASSERT_GT(d, 0);
    DialogCheck(d, 11, 1);
    DialogEnable(d, 31, 0);
    struct step_t {
        int vk, shift;
        int focus;    // id of the focused control afterwards
        int command;  // the command sent, 0 = none
    };
    const step_t steps[] = {
        {0, 0, 1, 0},                                    // the first control starts with the focus
        {9, 0, 2, 0},                                    // Tab
        {9, 0, 11, 0},                                   // the radio group is one stop, at its ticked button
        {40, 0, 12, 12},                                 // Down ticks the next button of the group
        {40, 0, 10, 10},                                 // ... round to the first
        {38, 0, 12, 12},                                 // Up goes back round
        {9, 0, 30, 0},                                   // out of the group to the check box
        {32, 0, 30, 30},                                 // Space toggles it
        {9, 0, 1, 0},                                    // the greyed box is passed over, round to OK
        {9, 1, 30, 0},                                   // Shift+Tab goes back
        {9, 1, 12, 0},   {9, 1, 2, 0},   {13, 0, 2, 2},  // Enter presses the focused push button
        {9, 0, 12, 0},   {13, 0, 12, 1},                 // elsewhere Enter presses OK
        {27, 0, 12, 2},                                  // Esc asks for Cancel
        {32, 0, 12, 12},                                 // Space on a ticked radio button ticks it again
    };
    int x, y, w, h;
    for (const step_t& st : steps) {
        command_count = 0;
        if (st.vk) HeadlessPushKey(st.vk, st.shift);
        msg_t msg;
        while (MessageGet(&msg)) MessageDispatch(msg);
        const std::string where = "after key " + std::to_string(st.vk) + (st.shift ? " with Shift" : "");
        EXPECT_EQ(DialogFocus(d), st.focus) << where;
        EXPECT_EQ(command_count, st.command ? 1 : 0) << where;
        if (st.command && command_count) {
            EXPECT_EQ(commands[0], st.command) << where;
        }
    }
    EXPECT_EQ(DialogIsChecked(d, 12), 1);
    EXPECT_EQ(DialogIsChecked(d, 10) + DialogIsChecked(d, 11), 0);
    EXPECT_EQ(DialogIsChecked(d, 30), 1);

    // The focus is drawn: moving it changes the picture around the control.
    const headless_picture_t before = HeadlessWindowPicture();
    HeadlessPushKey(9);
    msg_t msg;
    while (MessageGet(&msg)) MessageDispatch(msg);
    const headless_picture_t after = HeadlessWindowPicture();
    ASSERT_EQ(DialogControlRect(d, 30, &x, &y, &w, &h), 1);
    int changed = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            changed += before.pixels[size_t(j) * before.width + i] != after.pixels[size_t(j) * after.width + i];
    EXPECT_GT(changed, 10);

    // A click gives the focus too; greying the focused control moves it on.
    ClickControl(d, 10);
    EXPECT_EQ(DialogFocus(d), 10);
    DialogEnable(d, 10, 0);
    EXPECT_EQ(DialogFocus(d), 11);  // the group's stop is now its first enabled button
    WindowDestroy(d);
}

// One caption bar: where a window manager draws one, the dialog draws none
// and its window manager's close box is Cancel.
TEST_F(Headless, DialogLeavesTheCaptionToAWindowManager)
{
    const dialog_template_t tmpl{"Caption", 150, 70, test_controls};
    int sizes[2][2];
    for (const int manager : {0, 1}) {
        SCOPED_TRACE(manager);
        HeadlessSetWindowManager(manager);
        command_count = 0;
        const int d = DialogCreate(tmpl, DialogProc);
        ASSERT_GT(d, 0);
        WindowShow(d);
        DialogWindowSize(d, &sizes[manager][0], &sizes[manager][1]);
        int x, y, w, h;
        EXPECT_EQ(DialogCloseBoxRect(d, &x, &y, &w, &h), manager ? 0 : 1);
        const headless_picture_t pic = HeadlessWindowPicture();
        ASSERT_EQ(pic.width, sizes[manager][0]);
        EXPECT_EQ(pic.pixels[size_t(pic.width) * 10 + size_t(pic.width) / 2] == 0xC0C0C0, manager == 1)
            << "the dialog's face, not its caption bar";
        HeadlessPushClose();
        msg_t msg;
        while (MessageGet(&msg)) MessageDispatch(msg);
        EXPECT_EQ(command_count, 1);
        EXPECT_EQ(commands[0], DIALOG_ID_CANCEL);
        WindowDestroy(d);
    }
    // The client area is the controls' alone: no frame, no caption bar.
    EXPECT_EQ(sizes[1][0], DluToPixelsX(150));
    EXPECT_EQ(sizes[1][1], DluToPixelsY(70));
    EXPECT_GT(sizes[0][1], sizes[1][1]);
}

TEST_F(Headless, DialogMovesWithItsCaptionDragged)
{
    const dialog_template_t tmpl{"Drag", 150, 70, test_controls};
    const int d = DialogCreate(tmpl, DialogProc);
    ASSERT_GT(d, 0);
    WindowMove(d, 100, 100);
    auto deliver = [] {
        msg_t msg;
        while (MessageGet(&msg)) MessageDispatch(msg);
    };
    auto at = [d] {
        int l, t, r, b;
        WindowClientRect(d, &l, &t, &r, &b);
        return std::pair{l, t};
    };
    HeadlessPushClick(40, 8);          // on the caption
    HeadlessPushMouseMove(70, 28, 1);  // 30 right, 20 down
    deliver();
    EXPECT_EQ(at(), (std::pair{130, 120}));
    HeadlessPushMouseMove(30, 8, 1);  // where the window is now: 10 back
    deliver();
    EXPECT_EQ(at(), (std::pair{120, 120}));
    HeadlessPushButtonUp(50, 8);       // released 10 further right, with no motion before
    HeadlessPushMouseMove(60, 60, 0);  // released: the dialog stays
    deliver();
    EXPECT_EQ(at(), (std::pair{130, 120}));
    ClickControl(d, 1);  // a click on a control is no drag
    HeadlessPushMouseMove(5, 5, 1);
    deliver();
    EXPECT_EQ(at(), (std::pair{130, 120}));
    // The close box is no part of the caption to drag by.
    int x, y, w, h;
    ASSERT_EQ(DialogCloseBoxRect(d, &x, &y, &w, &h), 1);
    HeadlessPushClick(x + 2, y + 2);
    HeadlessPushMouseMove(x + 40, y + 40, 1);
    deliver();
    EXPECT_EQ(at(), (std::pair{130, 120}));
    WindowDestroy(d);
}

}  // namespace
