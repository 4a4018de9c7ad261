// The application shell's shared state: the three screen buffers, the run
// flags, the shared images, the message pump and the fatal-error road.
#pragma once
#include <cstdint>

#include "gfx/image.h"

// Names reserved to the compiler (an underscore and a capital), kept until
// they are renamed across the tree in a change of their own.
inline constexpr int _W = 640;  // NOLINT(bugprone-reserved-identifier): frame width in pixels
inline constexpr int _H = 480;  // NOLINT(bugprone-reserved-identifier): frame height in pixels

// _W x _H pixels 0x00RRGGBB each, rows top to bottom, no gaps; allocated once
// by LoadAll from the stack heap, released by FreeAll.
extern uint32_t* screenbuf;  // the frame on screen
extern uint32_t* pagebuf;    // the article page being composed
extern uint32_t* fadebuf;    // the cross-fade frame

extern int force_exit;   // set by PumpMessages when the window is gone
extern int force_outro;  // set by the article viewer on X and F9; never cleared
extern char cmdline_arg[1024];

// "_full.jpg", "_help1.jpg", "_help2.jpg", "_topbar.jpg", loaded by LoadAll.
extern bitmap_t full, help1, help2, topbar;

// Processes every waiting window message; never waits. Sets force_exit on quit.
void PumpMessages();

// Reports a fatal error: "Vusk EXCEPTION: '%s'\n" in a message box titled
// "Error" (through DisplayError), then returns; the caller gives up.
void VuskException(const char* text);
