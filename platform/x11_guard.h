// Inside the platform layer: keeps the X server's reports about our windows
// from ending the process. Xlib's own handlers end it at the first error
// naming a window that someone else destroyed (xdotool windowclose, a window
// manager's kill) and when the connection breaks, both from inside whatever
// call met them; these handlers note the loss instead, so that the window's
// owner hears of it as a close and shuts down in its own order.
//
// Everything here does nothing unless SDL's video runs on X11.
#pragma once
#include <SDL.h>

// Takes over Xlib's error handlers: once before SDL's video starts, once
// after (which also asks SDL for the raw X events that say a window went).
void X11GuardBeforeVideo();
void X11GuardAfterVideo();
// The X window behind an SDL window; 0 when there is none.
unsigned long X11WindowId(SDL_Window* window);
// Looks at one SDL event for a window destroyed behind our back.
void X11GuardNote(const SDL_Event& event);
// 1 once the server reported the window gone (an error naming it, or its
// destruction); the note is then forgotten.
int X11TakeWindowGone(unsigned long xid);
// Asks the server whether the window `xid` still exists (a round trip); 1
// when it does or cannot be asked.
int X11WindowAlive(unsigned long xid);
// 1 once the connection to the X server broke.
int X11DisplayGone();
// Whether a window manager runs (it holds the root window's redirection,
// which a second client is refused); 1 when SDL's video is not on X11, where
// the system decorates windows itself. A connection of its own, for the call.
int X11WindowManager();
// The pointer's position on the desktop as the server has it now, asked
// through the window `xid`; 0 when it cannot be asked (SDL's own answer may
// lag behind by some events).
int X11PointerPosition(unsigned long xid, int* x, int* y);
