// Modeless dialogs drawn by the program itself in the classic grey look:
// push buttons, group boxes, auto radio buttons, auto check boxes and a
// picture, laid out in dialog units of an 8-point dialog font (x px =
// DLU * 6 / 4, y px = DLU * 13 / 8). A click on an enabled control ticks it
// (radio buttons untick the others of their group, check boxes toggle) and
// then sends MSG_COMMAND with the control's id to the dialog procedure. A
// dialog with a caption has one caption bar: the window manager's where one
// draws them (PlatformWindowManager), else its own, drawn with a close box.
// The close box and Alt+F4 send the command of the Cancel button (id 2).
//
// The keyboard works as in the classic desktop's dialogs. The focus, drawn as
// a dotted rectangle, starts on the first control and goes round the controls
// in template order with Tab (back with Shift+Tab), passing over greyed ones;
// a radio group is one stop, at its ticked button, and the arrow keys tick
// the next or previous button of the group. Space presses the focused
// control as a click would; Enter presses the default button (the focused
// push button, else the one with id 1, drawn with a black frame); Esc sends
// the command of id 2. A dialog moves when its caption is dragged.
#pragma once
#include <cstdint>
#include <span>

#include "platform/window.h"

inline constexpr int DIALOG_ID_OK = 1;
inline constexpr int DIALOG_ID_CANCEL = 2;

enum control_kind_t : int {
    CONTROL_BUTTON = 0,
    CONTROL_GROUPBOX,
    CONTROL_RADIO,     // auto radio button
    CONTROL_CHECKBOX,  // auto check box
    CONTROL_PICTURE,   // the template's picture, at the control's position
    CONTROL_TEXT,      // static text, left-aligned, wrapped at blanks (or '/') to the control's width
};

struct dialog_control_t {
    int id;  // command id; -1 = none (static controls)
    control_kind_t kind;
    const char* text;
    int x, y, w, h;  // dialog units, relative to the client area
    int group;       // radio buttons of one group untick each other
};

struct dialog_template_t {
    const char* caption;  // the window's title; null = no caption bar, no close box
    int w, h;             // client size in dialog units
    std::span<const dialog_control_t> controls;
    const uint32_t* picture = nullptr;  // 0x00RRGGBB, for CONTROL_PICTURE
    int picture_w = 0, picture_h = 0;
};

// Pixels for dialog units.
inline constexpr int DluToPixelsX(int dlu) { return dlu * 6 / 4; }
inline constexpr int DluToPixelsY(int dlu) { return dlu * 13 / 8; }

// Creates a hidden dialog window (every control enabled, none ticked) whose
// procedure `proc` receives MSG_COMMAND for its controls, and, like any window
// procedure, the other messages. The template's texts and picture must
// outlive the dialog. Returns the window handle, or 0.
int DialogCreate(const dialog_template_t& tmpl, window_proc_t proc);
// Outer size of the dialog window in pixels (frame and caption included).
void DialogWindowSize(int dialog, int* width, int* height);
// Ticks or unticks a radio button or check box (no command is sent).
void DialogCheck(int dialog, int id, int checked);
int DialogIsChecked(int dialog, int id);
// Enables or greys out a control; a greyed control ignores clicks and the
// keyboard, and gives the focus on to the next control.
void DialogEnable(int dialog, int id, int enabled);
int DialogIsEnabled(int dialog, int id);
// The id of the control with the keyboard focus; -1 when none has it.
int DialogFocus(int dialog);
// A control's rectangle in the dialog window's pixels (as clicks use them);
// 0 when there is no such control.
int DialogControlRect(int dialog, int id, int* x, int* y, int* w, int* h);
// The close box's rectangle in window pixels; 0 without a caption of the
// dialog's own.
int DialogCloseBoxRect(int dialog, int* x, int* y, int* w, int* h);
