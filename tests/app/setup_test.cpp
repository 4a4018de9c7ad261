/*
 * Drives the setup dialog on a headless desktop and checks what it shows, what it returns and what
 * text it leaves in the settings store. Each test hands Run a script, which an idle hook calls
 * once the dialog is open. The script queues clicks and keys, and the loop inside RunSetup takes
 * them after it returns, unless the script drains the queue itself to look at a result halfway.
 * Settings live in globals shared by the whole process, so the fixture resets the sound ones and
 * points the store at a new folder before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/setup.h"
#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "shell/artwork.h"
#include "shell/settings.h"
#include "tests/portable.h"
#include "tests/settings_env.h"
#include "tests/support/temp_folder.h"

namespace {

// A fresh settings store and headless desktop for each test. The dialog is
// answered by a script that runs once the dialog waits for input.
class Setup : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        store.Use(dir);
        HeadlessEnable();
        HeadlessReset();
        // A test that starts with Sound unticked leaves all three at 0, so they are put back
        // before the next one.
        sound_on = sfx_on = music_on = 1;
        shown = 0;
    }
    void TearDown() override
    {
        HeadlessReset();
        store.Forget();
    }
    // Runs the dialog; `script` sees it open and clicks; 0 = clicks nothing.
    int Run(int forced, std::function<void(int dialog)> script)
    {
        // While no dialog is open the hook returns early and stays installed, to look again at the
        // next idle moment.
        HeadlessSetIdleHook([this, script] {
            const int d = SetupDialog();
            if (!d || !WindowAlive(d)) return;
            ++shown;
            // Removed before the script runs: a script may drain the queue itself, and the hook
            // would otherwise start it a second time.
            HeadlessSetIdleHook({});
            if (script) script(d);
        });
        const int result = RunSetup(forced);
        // When the settings skip the dialog the hook never fired and is still installed; left
        // there, it would act on a later dialog.
        HeadlessSetIdleHook({});
        return result;
    }
    std::string Stored() { return store.Stored(); }
    void Store(const std::string& text) { store.Store(text); }
    support::temp_folder_t folder{"vusk-setup"};
    // Initialised from folder, so it must stay declared after it.
    std::string dir = folder.path().string();
    TestSettingsStore store;
    // Dialogs seen open, summed over all Run calls of one test.
    int shown = 0;
};

void Click(int dialog, int id)
{
    int x, y, w, h;
    // A failed ASSERT leaves only this helper; the script that called it goes on.
    ASSERT_EQ(DialogControlRect(dialog, id, &x, &y, &w, &h), 1);
    HeadlessPushClick(x + w / 2, y + h / 2);
}

// Delivers what the script queued, so a script can look at the result.
void Deliver()
{
    msg_t msg;
    while (MessageGet(&msg)) MessageDispatch(msg);
}

TEST_F(Setup, FirstStartShowsTheDefaultsAndStoresThemOnStart)
{
    const int result = Run(0, [](int d) {
        EXPECT_TRUE(DialogIsChecked(d, IDC_FULLSCREEN));
        EXPECT_FALSE(DialogIsChecked(d, IDC_WINDOWED));
        EXPECT_TRUE(DialogIsChecked(d, IDC_32BIT));
        EXPECT_FALSE(DialogIsChecked(d, IDC_16BIT));
        EXPECT_TRUE(DialogIsChecked(d, IDC_SHOWSETUP));
        EXPECT_TRUE(DialogIsChecked(d, IDC_SOUND));
        EXPECT_TRUE(DialogIsEnabled(d, IDC_16BIT));
        // Centred on the 1024 x 768 desktop.
        int l, t, r, b, w, h;
        WindowClientRect(d, &l, &t, &r, &b);
        DialogWindowSize(d, &w, &h);
        // The halves are whole numbers: a width of 301 would give a left edge of 512 - 150 = 362.
        EXPECT_EQ(l, 512 - w / 2);
        EXPECT_EQ(t, 384 - h / 2);
        Click(d, IDC_START);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Stored(), "Show setup=1\nbpp=32\nwindowed=0\nsound=1\n");
    EXPECT_FALSE(WindowAlive(SetupDialog()));
}

TEST_F(Setup, InAWindowGreysTheColoursAndFullScreenKeepsTheirChoice)
{
    const int result = Run(0, [](int d) {
        Click(d, IDC_16BIT);
        Click(d, IDC_WINDOWED);
        // Clicks are only queued; without this the checks below would still see the dialog as it
        // opened.
        Deliver();
        EXPECT_FALSE(DialogIsEnabled(d, IDC_16BIT));
        EXPECT_FALSE(DialogIsEnabled(d, IDC_32BIT));
        EXPECT_EQ(windowed, 1);
        Click(d, IDC_32BIT);  // greyed: ignored
        Deliver();
        EXPECT_EQ(bpp, 16);
        Click(d, IDC_FULLSCREEN);
        Deliver();
        EXPECT_TRUE(DialogIsEnabled(d, IDC_16BIT));
        EXPECT_TRUE(DialogIsChecked(d, IDC_16BIT));
        EXPECT_FALSE(DialogIsChecked(d, IDC_32BIT));
        // Ends in a window again, to show that the 16 bit choice is stored even while its buttons
        // are greyed.
        Click(d, IDC_WINDOWED);
        Click(d, IDC_START);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Stored(), "Show setup=1\nbpp=16\nwindowed=1\nsound=1\n");
}

TEST_F(Setup, ShowSetupOffSkipsTheDialogUntilAnArgumentForcesIt)
{
    ASSERT_EQ(Run(0,
                  [](int d) {
                      Click(d, IDC_SHOWSETUP);
                      Click(d, IDC_START);
                  }),
              1);
    EXPECT_EQ(Stored(), "Show setup=0\nbpp=32\nwindowed=0\nsound=1\n");
    // No script is needed, as no dialog opens: the stored 0 makes RunSetup return 1 as if START
    // had been clicked.
    EXPECT_EQ(Run(0, {}), 1);
    EXPECT_EQ(shown, 1);  // not shown again
    EXPECT_EQ(show_setup, 0);
    ASSERT_EQ(Run(1,
                  [](int d) {
                      // The store still says 0, but a forced dialog opens with the box ticked, so
                      // a plain START turns the dialog on again.
                      EXPECT_TRUE(DialogIsChecked(d, IDC_SHOWSETUP));
                      Click(d, IDC_START);
                  }),
              1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Stored(), "Show setup=1\nbpp=32\nwindowed=0\nsound=1\n");
}

TEST_F(Setup, StoredBppOfTwentyFourTicksNeitherColourAndStays)
{
    Store("bpp=24\nwindowed=1\n");
    ASSERT_EQ(Run(0,
                  [](int d) {
                      EXPECT_FALSE(DialogIsChecked(d, IDC_16BIT));
                      EXPECT_FALSE(DialogIsChecked(d, IDC_32BIT));
                      EXPECT_TRUE(DialogIsChecked(d, IDC_WINDOWED));
                      EXPECT_FALSE(DialogIsEnabled(d, IDC_32BIT));
                      Click(d, IDC_START);
                  }),
              1);
    EXPECT_EQ(bpp, 24);
    // Keys already in the store keep their places and the missing ones are appended, hence an
    // order unlike that of a fresh store.
    EXPECT_EQ(Stored(), "bpp=24\nwindowed=1\nShow setup=1\nsound=1\n");
}

TEST_F(Setup, CancelAndTheCloseBoxStoreNothing)
{
    EXPECT_EQ(Run(0,
                  [](int d) {
                      Click(d, IDC_WINDOWED);
                      Click(d, IDC_CANCEL);
                  }),
              0);
    EXPECT_EQ(Run(0,
                  [](int d) {
                      int x, y, w, h;
                      ASSERT_EQ(DialogCloseBoxRect(d, &x, &y, &w, &h), 1);
                      HeadlessPushClick(x + w / 2, y + h / 2);
                  }),
              0);
    EXPECT_EQ(Run(0, [](int) { HeadlessPushClose(); }), 0);  // Alt+F4
    EXPECT_EQ(shown, 3);
    // Checked after all three ways out, so one stored setting from any of them would fail here.
    EXPECT_FALSE(store.Exists());
}

TEST_F(Setup, TheKeyboardAloneSetsUpAndStarts)
{
    // Tab: Cancel, the display mode group; Down: "In a window", which greys
    // the colours, so Tab goes on to Sound; Space unticks it; Tab, Space:
    // "Show config at startup" unticked; Enter: START.
    const int result = Run(0, [](int d) {
        EXPECT_EQ(DialogFocus(d), IDC_START);
        // Key codes: 9 is Tab, 40 Down, 32 Space; further on 13 is Enter and 27 Esc.
        for (int vk : {9, 9, 40, 9, 32, 9, 32}) HeadlessPushKey(vk);
        Deliver();
        EXPECT_EQ(DialogFocus(d), IDC_SHOWSETUP);
        EXPECT_TRUE(DialogIsChecked(d, IDC_WINDOWED));
        EXPECT_FALSE(DialogIsEnabled(d, IDC_32BIT));
        HeadlessPushKey(9, 1);  // Shift+Tab back to Sound
        Deliver();
        EXPECT_EQ(DialogFocus(d), IDC_SOUND);
        // The focus is on Sound, yet Enter presses START and leaves the box as it is: sound=0 is
        // stored.
        HeadlessPushKey(13);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Stored(), "Show setup=0\nbpp=32\nwindowed=1\nsound=0\n");
    EXPECT_EQ(Run(0, {}), 1);  // not shown again
    EXPECT_EQ(shown, 1);
    // Esc is Cancel; a forced dialog still shows the box ticked.
    EXPECT_EQ(Run(1,
                  [](int d) {
                      EXPECT_TRUE(DialogIsChecked(d, IDC_SHOWSETUP));
                      HeadlessPushKey(27);
                  }),
              0);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Stored(), "Show setup=0\nbpp=32\nwindowed=1\nsound=0\n");
}

TEST_F(Setup, SoundChoiceDecidesEffectsAndMusicOnlyWhenConfirmed)
{
    ASSERT_EQ(Run(0,
                  [](int d) {
                      Click(d, IDC_SOUND);
                      Click(d, IDC_SHOWSETUP);
                      Click(d, IDC_START);
                  }),
              1);
    EXPECT_EQ(sound_on, 0);
    EXPECT_EQ(sfx_on, 0);
    EXPECT_EQ(music_on, 0);
    // Without the dialog both stay on; sound_on only picks the device.
    sound_on = sfx_on = music_on = 1;
    // Stands for a later program start: the globals are back at 1 and the dialog is off, so
    // sound_on is read from the store while the other two keep their values.
    ASSERT_EQ(Run(0, {}), 1);
    EXPECT_EQ(sound_on, 0);
    EXPECT_EQ(sfx_on, 1);
    EXPECT_EQ(music_on, 1);
}

#ifndef _WIN32  // the registry's failures are the store's own test
// Settings that cannot be kept: START still starts, the terminal hears of it
// once, and every showing of the dialog says why on a line under the
// buttons; never a box. A store that works shows no such line.
TEST_F(Setup, SettingsThatCannotBeKeptAreSaidOnceAndUnderTheButtons)
{
    const std::string plain = dir + "/plain";
    // A plain file where a folder is expected, so no folder can be made below it.
    std::ofstream(plain) << "x";
    // Copied before a row unsets HOME; empty means there was nothing to restore.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct row_t {
        const char* what;
        std::function<void()> make;
        std::string says;  // the line, "" = none
    } rows[] = {
        {"XDG_CONFIG_HOME names a file", [&] { setenv("XDG_CONFIG_HOME", plain.c_str(), 1); },
         "settings could not be saved: " + plain + "/vusk: Not a directory"},
        {"neither XDG_CONFIG_HOME nor HOME",
         [] {
             unsetenv("XDG_CONFIG_HOME");
             unsetenv("HOME");
         },
         "settings could not be saved: neither XDG_CONFIG_HOME nor HOME is set"},
        {"a store that works", [] {}, ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        // Must come before make(), which then breaks the environment for its row only.
        store.Use(dir);
        r.make();
        // The second start shows that the message comes once for each start, not once for the
        // whole process.
        for (int start = 0; start < 2; ++start) {
            HeadlessReset();
            testing::internal::CaptureStderr();
            const int result = Run(0, [&](int d) {
                int x, y, w, h, sx, sy, sw, sh;
                const int noted = DialogControlRect(d, IDC_SETTINGS_NOTE, &x, &y, &w, &h);
                EXPECT_EQ(noted, r.says.empty() ? 0 : 1);
                if (noted) {
                    // Below the buttons, and something is written there.
                    ASSERT_EQ(DialogControlRect(d, IDC_START, &sx, &sy, &sw, &sh), 1);
                    EXPECT_GE(y, sy + sh);
                    const headless_picture_t pic = HeadlessWindowPicture();
                    int ink = 0;
                    // Counts pixels of value 0, clipped to the picture so that no index runs past
                    // its end; with a width of 300, row 2, column 5 is pixel 605.
                    for (int row = y; row < y + h && row < pic.height; ++row)
                        for (int col = x; col < x + w && col < pic.width; ++col)
                            ink += pic.pixels[size_t(row) * pic.width + col] == 0 ? 1 : 0;
                    EXPECT_GT(ink, 100);
                }
                Click(d, IDC_START);
            });
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(HeadlessMessageBoxes().empty());
            // Said once a run: this run's one save, and none more.
            testing::internal::CaptureStderr();
            // Another failing save in the same run must stay silent.
            SaveSettings();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(said, r.says.empty() ? "" : "vusk: " + r.says + "\n");
        }
        if (!home.empty()) setenv("HOME", home.c_str(), 1);
    }
}
#endif

TEST_F(Setup, QuitMessageGoesOnAsAfterStart)
{
    // Unlike the close box, which gives 0, a quit message counts as START: the result is 1 and the
    // settings are stored.
    EXPECT_EQ(Run(0, [](int) { MessagePostQuit(0); }), 1);
    EXPECT_TRUE(store.Exists());
}

TEST_F(Setup, LoadingWindowShowsTheCompiledInPicture)
{
    OpenLoadingWindow();
    ASSERT_TRUE(WindowAlive(LoadingWindow()));
    const headless_picture_t pic = HeadlessWindowPicture();
    // Both sizes are asserted first, because the comparison below reads as many pixels from
    // LoadingPicture() as the window has.
    ASSERT_EQ(pic.width, LOADING_PICTURE_W);
    ASSERT_EQ(pic.height, LOADING_PICTURE_H);
    EXPECT_TRUE(std::equal(pic.pixels.begin(), pic.pixels.end(), LoadingPicture()));
    int l, t, r, b;
    WindowClientRect(LoadingWindow(), &l, &t, &r, &b);
    EXPECT_EQ(l, 512 - 120);
    // 107 / 2 is 53, so the top edge is at 331; the left edge is at 392.
    EXPECT_EQ(t, 384 - 107 / 2);
    // Kept because LoadingWindow() returns 0 after closing, and the old handle is still to be
    // tested.
    const int w = LoadingWindow();
    CloseLoadingWindow();
    EXPECT_FALSE(WindowAlive(w));
    EXPECT_EQ(LoadingWindow(), 0);
}

}  // namespace
