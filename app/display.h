// The display window: presentation of 32-bit frames and the input globals.
#pragma once
#include <cstdint>

// Input globals, written by the window procedure inside PumpMessages.
extern int lastkey;       // Windows virtual-key code of the last key down; 0 = none
extern int mouse_x, mouse_y;  // pointer position in frame pixels
extern int mouse_button;  // 1 while the left button was held at the last mouse message
extern int click_x, click_y;  // last left-button position in frame pixels; -1 = none pending

// Virtual-key codes the screens use.
inline constexpr int VK_RETURN = 13, VK_ESCAPE = 27, VK_LEFT = 37, VK_UP = 38,
                     VK_RIGHT = 39, VK_DOWN = 40, VK_X = 88, VK_F1 = 112, VK_F9 = 120;

// Shows a frame of display width x height pixels (count = width * height).
void PresentFrame(const uint32_t* frame, int count);

// Closes the display, shows `text` (if not null) in a message box titled
// "Error", sets display_closed and destroys the window.
void DisplayError(const char* text);
