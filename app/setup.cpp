// The setup dialog and the loading window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "app/setup.h"
#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/artwork.h"
#include "shell/settings.h"

namespace {

// Radio groups of the setup dialog.
constexpr int GROUP_MODE = 1, GROUP_COLORS = 2;

constexpr dialog_control_t setup_controls[] = {
    {IDC_START, CONTROL_BUTTON, "START", 211, 70, 60, 16, 0},
    {IDC_CANCEL, CONTROL_BUTTON, "Cancel", 131, 70, 60, 16, 0},
    {-1, CONTROL_GROUPBOX, "Display mode", 7, 7, 83, 52, 0},
    {IDC_FULLSCREEN, CONTROL_RADIO, "Full screen", 13, 22, 50, 10, GROUP_MODE},
    {IDC_WINDOWED, CONTROL_RADIO, "In a window", 13, 36, 54, 10, GROUP_MODE},
    {-1, CONTROL_GROUPBOX, "Colors", 95, 7, 65, 52, 0},
    {IDC_32BIT, CONTROL_RADIO, "32 bit", 102, 22, 33, 10, GROUP_COLORS},
    {IDC_16BIT, CONTROL_RADIO, "16 bit", 102, 36, 33, 10, GROUP_COLORS},
    {-1, CONTROL_GROUPBOX, "Sound", 165, 7, 106, 34, 0},
    {IDC_SOUND, CONTROL_CHECKBOX, "Sound", 173, 22, 37, 10, 0},
    {IDC_SHOWSETUP, CONTROL_CHECKBOX, "Show config at startup", 13, 73, 87, 10, 0},
};

constexpr int SETUP_W = 278, SETUP_H = 94;  // dialog units
constexpr int NOTE_H = 20;                  // the settings line below the buttons: two lines of text

constexpr dialog_control_t loading_controls[] = {
    {-1, CONTROL_PICTURE, nullptr, 0, 0, 160, 66, 0},
};

int setup_dialog = 0;
int setup_result = 0;
int loading_window = 0;

void Centre(int dialog)
{
    int sw, sh, dw, dh;
    PlatformDesktopSize(&sw, &sh);
    DialogWindowSize(dialog, &dw, &dh);
    WindowMove(dialog, sw / 2 - dw / 2, sh / 2 - dh / 2);
}

int LoadingProc(int, const msg_t&) { return 0; }

// Without the dialog, where sound and full screen wait for the reader's
// gesture (the browser), the first click or key starts the magazine.
int StartWithoutDialog()
{
    PlatformAwaitGesture("Click or press a key to start");
    if (!windowed) PlatformRequestFullScreen();
    return 1;
}

}  // namespace

int SetupDlgProc(int dialog, const msg_t& msg)
{
    if (msg.kind != MSG_COMMAND) return 0;
    switch (msg.wparam) {
    case IDC_START:
    case IDC_CANCEL:
        setup_result = msg.wparam == IDC_START ? 1 : 2;
        WindowDestroy(dialog);
        return 1;
    case IDC_FULLSCREEN:
        windowed = 0;
        DialogEnable(dialog, IDC_16BIT, 1);
        DialogEnable(dialog, IDC_32BIT, 1);
        break;
    case IDC_WINDOWED:
        // A window always takes the desktop's colour depth.
        windowed = 1;
        DialogEnable(dialog, IDC_16BIT, 0);
        DialogEnable(dialog, IDC_32BIT, 0);
        break;
    case IDC_16BIT:
        bpp = 16;
        break;
    case IDC_32BIT:
        bpp = 32;
        break;
    case IDC_SHOWSETUP:
        show_setup = show_setup ? 0 : 1;
        break;
    case IDC_SOUND:
        sound_on = sound_on ? 0 : 1;
        break;
    default:
        return 0;
    }
    return 0;
}

int RunSetup(int forced)
{
    LoadSettings();
    if (forced)
        show_setup = 1;
    else if (!show_setup)
        return StartWithoutDialog();

    // A store that cannot keep the choices: the line under the buttons says
    // why (the dialog will come back at every start).
    static std::string note;
    static std::array<dialog_control_t, std::size(setup_controls) + 1> controls;
    note = SettingsProblem();
    std::copy(std::begin(setup_controls), std::end(setup_controls), controls.begin());
    controls.back() = {IDC_SETTINGS_NOTE, CONTROL_TEXT, note.c_str(), 7, SETUP_H - 2, SETUP_W - 14, NOTE_H, 0};
    const bool noted = !note.empty();
    const dialog_template_t setup_template{"Vusk Config", SETUP_W, noted ? SETUP_H + NOTE_H : SETUP_H,
                                           std::span(controls).first(controls.size() - (noted ? 0 : 1))};
    setup_result = 0;
    setup_dialog = DialogCreate(setup_template, SetupDlgProc);
    if (!setup_dialog) return StartWithoutDialog();  // no dialog to show: go on with the stored settings
    Centre(setup_dialog);
    WindowShow(setup_dialog);

    if (bpp == 16) DialogCheck(setup_dialog, IDC_16BIT, 1);
    if (bpp == 32) DialogCheck(setup_dialog, IDC_32BIT, 1);
    const int mode = windowed ? IDC_WINDOWED : IDC_FULLSCREEN;
    DialogCheck(setup_dialog, mode, 1);
    MessageSend(setup_dialog, MSG_COMMAND, mode);
    if (show_setup) DialogCheck(setup_dialog, IDC_SHOWSETUP, 1);
    if (sound_on) DialogCheck(setup_dialog, IDC_SOUND, 1);

    while (setup_result == 0) {
        if (!MessagePeek()) {
            if (HeadlessActive()) {
                // A script that has nothing more to say closes the dialog,
                // so a test cannot hang here.
                std::fprintf(stderr, "- headless: setup dialog left open, closing it\n");
                HeadlessPushClose();
                continue;
            }
            PlatformSleep(5);  // the queue is empty: give the processor back
            continue;
        }
        msg_t msg;
        if (!MessageGet(&msg)) continue;
        if (msg.kind == MSG_QUIT) break;
        MessageDispatch(msg);
    }
    if (WindowAlive(setup_dialog)) WindowDestroy(setup_dialog);
    setup_dialog = 0;

    if (setup_result == 2) return 0;
    SaveSettings();
    // START is the gesture that full screen needs in the browser.
    if (!windowed) PlatformRequestFullScreen();
    sfx_on = music_on = sound_on ? 1 : 0;
    return 1;
}

int SetupDialog() { return setup_dialog; }
int SetupResult() { return setup_result; }

void OpenLoadingWindow()
{
    static const dialog_template_t loading_template{
        nullptr, 160, 66, loading_controls, LoadingPicture(), LOADING_PICTURE_W, LOADING_PICTURE_H};
    loading_window = DialogCreate(loading_template, LoadingProc);
    if (!loading_window) return;
    Centre(loading_window);
    WindowShow(loading_window);
}

void CloseLoadingWindow()
{
    if (loading_window) WindowDestroy(loading_window);
    loading_window = 0;
}

int LoadingWindow() { return loading_window; }
