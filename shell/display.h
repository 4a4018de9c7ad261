// The display window: presentation of 32-bit frames and the input globals.
#pragma once
#include <cstdint>

#include "platform/window.h"

// Input globals, written by the window procedure inside PumpMessages.
extern int lastkey;           // Windows virtual-key code of the last key down; 0 = none
extern int mouse_x, mouse_y;  // pointer position in frame pixels
extern int mouse_button;      // 1 while the left button was held at the last mouse message
extern int click_x, click_y;  // last left-button position in frame pixels; -1 = none pending

// Virtual-key codes the screens use.
inline constexpr int VK_RETURN = 13, VK_ESCAPE = 27, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_X = 88,
                     VK_F1 = 112, VK_F9 = 120;

extern int display_closed;            // set by DisplayError; while set nothing is presented
extern pixel_format_t screen_format;  // the back buffer's: Rgb555, Rgb565 or Xrgb8888

// Opens the display: full screen (windowed 0) in a width x height mode of
// `bits_per_pixel` bits, or a window titled `name` whose client area is
// width x height, centred on the desktop, in the desktop's format. Returns 1,
// or 0 after showing its messages (the window is then gone again).
int InitDisplay(int width, int height, int bits_per_pixel, int windowed, const char* name);

// Shows a frame of display width x height pixels (count = width * height;
// no more than that is ever read). Nothing is shown before the window's first
// activation, or after DisplayError. The frame is remembered (not copied) and
// shown again when the window is exposed, moved or resized, so it must stay
// valid while the display is open. Headless: runs the frame hook, last.
void PresentFrame(const uint32_t* frame, int count);

// Releases the back buffer; the window stays.
void CloseDisplay();

// Closes the display, shows `text` (if not null) in a message box titled
// "Error", sets display_closed and destroys the window.
void DisplayError(const char* text);

// 1 once DisplayError has shown a text, or the connection to the display
// broke: the run ends as a failure.
int DisplayErrorReported();

// Accepts a screen format the display converts to: 1 and sets screen_format,
// or 0 after the video-mode message (Rgb888, Unknown).
int CheckPixelFormat(pixel_format_t format);

// Converts `count` pixels 0x00RRGGBB to `format` (Rgb555, Rgb565: two bytes
// per pixel, each channel's top five bits; Xrgb8888: copied). Nothing for
// another format. ConvertPixels converts to screen_format.
void ConvertPixelsTo(pixel_format_t format, void* destination, const uint32_t* source, int count);
void ConvertPixels(void* destination, const uint32_t* source, int count);
// The pixel-by-pixel form of the two 16-bit conversions; ConvertPixelsTo
// takes eight pixels a step where the processor can, with the same result.
void ConvertPixelsPlain(pixel_format_t format, uint16_t* destination, const uint32_t* source, int count);

// The display window's message procedure (see platform/window.h).
int WindowProc(int window, const msg_t& msg);

// The display window's handle, 0 when there is none.
int DisplayWindow();
