// The setup dialog and the loading window.
#pragma once

#include "platform/window.h"

// Control ids of the setup dialog.
inline constexpr int IDC_START = 1, IDC_CANCEL = 2, IDC_FULLSCREEN = 1000, IDC_WINDOWED = 1001, IDC_16BIT = 1003,
                     IDC_32BIT = 1004, IDC_SHOWSETUP = 1010, IDC_SOUND = 1012;
// The line under the buttons that says why the settings cannot be kept;
// the dialog has it only then.
inline constexpr int IDC_SETTINGS_NOTE = 1020;

// The setup dialog: loads the settings and, when `forced` or show_setup asks
// for it, shows the dialog until START, Cancel or the close box. Returns 0
// for Cancel, else 1 (after START the settings are saved and sfx_on and
// music_on follow sound_on). When the store cannot keep them
// (SettingsProblem), the dialog says so on a line under its buttons; START
// still starts the magazine.
int RunSetup(int forced);

// The setup dialog's procedure (see platform/dialog.h).
int SetupDlgProc(int dialog, const msg_t& msg);

// The setup dialog's window while RunSetup shows it, else 0; and its result:
// 0 while open, 1 after START, 2 after Cancel.
int SetupDialog();
int SetupResult();

// Shows and removes the caption-less loading window with the loading picture.
void OpenLoadingWindow();
void CloseLoadingWindow();
// The loading window's handle, 0 when there is none.
int LoadingWindow();
