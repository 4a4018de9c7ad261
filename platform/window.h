// Windows, the message queue and the display surfaces, over SDL2 or the
// headless backend. The program's window procedures receive messages shaped
// like the classic desktop's: key downs with Windows virtual-key codes, mouse
// messages in client pixels, move, size, activation, redraw, close, destroy,
// commands from dialog controls, and the quit message.
#pragma once
#include <cstdint>

#include "platform/pixel_format.h"

// Starts the window system (SDL video, or the headless backend when
// HeadlessEnable was called or VUSK_HEADLESS=1). A start that fails is tried
// once more after a short pause (a display busy with another client's
// connection can refuse one). Returns 0 when there is no display; safe to
// call again (later calls return the first result).
int PlatformInit();
// Why PlatformInit found no display, in the window system's own words ("SDL:
// x11 not available (DISPLAY=:1)"); empty when it started or was not asked.
const char* PlatformInitProblem();
// Closes every window and the window system.
void PlatformQuit();

// 1 once the connection to the display broke (the X server went away, or
// killed our connection). Every window is then closed as by its close box.
int PlatformDisplayLost();

// 1 when a window manager draws the captions of WINDOW_DIALOG windows, with
// their close boxes (Windows, a desktop session, a Wayland compositor); 0 on
// an X display that no window manager runs on: there a window has no caption
// but what the program draws. Asked anew at each call. Headless: as scripted
// (HeadlessSetWindowManager; none by default).
int PlatformWindowManager();

// The desktop's size in pixels.
void PlatformDesktopSize(int* width, int* height);

// The Windows virtual-key code for an SDL key code (letters 65-90, digits
// 48-57, Enter 13, Esc 27, arrows 37-40, F1-F12 112-123, the keypad, the
// editing and punctuation keys); 0 for keys without one.
int VirtualKeyFromSdl(int keycode);

enum msg_kind_t : int {
    MSG_NONE = 0,
    MSG_KEYDOWN,      // wparam = virtual-key code (repeats while held); x = 1 with Shift held
    MSG_MOUSEMOVE,    // x, y = client pixels as unsigned 16-bit; wparam = 1 when the left button is held
    MSG_LBUTTONDOWN,  // same fields
    MSG_MOVE,         // the window moved
    MSG_SIZE,         // the client area changed size; x, y = new width, height
    MSG_ACTIVATEAPP,  // wparam = 1 activated, 0 deactivated
    MSG_PAINT,        // the window must be redrawn (exposed)
    MSG_CLOSE,        // close box, Alt+F4, or the window destroyed from outside (then it
                      // is destroyed after the procedure, whatever it answers); the
                      // default procedure destroys the window
    MSG_DESTROY,      // sent while the window is being destroyed
    MSG_COMMAND,      // wparam = control id (dialogs)
    MSG_QUIT,         // wparam = exit code; never dispatched
    MSG_LBUTTONUP,    // the left button released; fields as MSG_LBUTTONDOWN (dialogs use it)
};

struct msg_t {
    int window = 0;  // handle of the target window, 0 for MSG_QUIT
    msg_kind_t kind = MSG_NONE;
    int wparam = 0;
    int x = 0, y = 0;
};

// A window procedure: returns 1 when it handled the message and the default
// processing shall be skipped, else 0. Default processing: MSG_CLOSE destroys
// the window; everything else is ignored.
using window_proc_t = int (*)(int window, const msg_t& msg);

enum window_style_t : int {
    WINDOW_OVERLAPPED = 0,  // title bar, close box, resizable border
    WINDOW_FULLSCREEN,      // covers the display, no cursor
    WINDOW_DIALOG,          // title bar with close box (by the window manager), fixed size
    WINDOW_CAPTIONLESS,     // no title bar, fixed size
};

struct window_desc_t {
    const char* title = "";
    window_style_t style = WINDOW_OVERLAPPED;
    int x = -1, y = -1;              // top-left of the client area on the desktop; -1 = centred
    int client_w = 0, client_h = 0;  // client size in pixels
    window_proc_t proc = nullptr;
    const uint32_t* icon = nullptr;  // 0xAARRGGBB icon pixels (alpha straight), or null
    int icon_w = 0, icon_h = 0;
};

// Creates a hidden window; returns its handle (> 0) or 0 on failure.
int WindowCreate(const window_desc_t& desc);
// Shows the window; the first window shown activates the application
// (MSG_ACTIVATEAPP with wparam 1 is queued).
void WindowShow(int window);
// Sends MSG_DESTROY to the window's procedure, then removes the window. A
// handle that is gone is ignored.
void WindowDestroy(int window);
// 1 while the handle names a live window.
int WindowAlive(int window);
// Moves the window so that its client area's top-left is at x, y.
void WindowMove(int window, int x, int y);
// The client area in desktop pixels: left, top, right, bottom (right and
// bottom exclusive). Returns 0 for a dead handle.
int WindowClientRect(int window, int* left, int* top, int* right, int* bottom);
// While on, the mouse messages go to this window even when the pointer is
// outside it (dragging); off, or destroying the window, gives them back.
void WindowCaptureMouse(int window, int on);
// Where the mouse pointer is, in desktop pixels (headless: where the last
// mouse message put it).
void PointerPosition(int* x, int* y);
// Shows a 0x00RRGGBB picture of client size in the window, as it stands now
// and on every later redraw (dialogs drawn by the program). Copied.
void WindowSetPicture(int window, const uint32_t* pixels, int width, int height);

// The message queue of the main thread.
int MessagePeek();                       // 1 when a message is waiting; never waits
int MessageGet(msg_t* msg);              // removes the next message; 0 when none
void MessageDispatch(const msg_t& msg);  // to the window's procedure, then default processing
void MessagePostQuit(int exit_code);     // queues MSG_QUIT
// Calls the window's procedure at once (and default processing), as the
// system does for messages it sends directly.
void MessageSend(int window, msg_kind_t kind, int wparam = 0, int x = 0, int y = 0);

// Display surfaces: one back buffer of width x height for one window, in the
// desktop's format (windowed) or in the full-screen mode's format (`bits`
// asked: 15, 16 or 32; 24 yields Rgb888 and another value Unknown, which the
// display rejects; the desktop backend fails on Unknown). Returns 1 and the
// format, or 0 with a result code.
int SurfaceCreate(int window, int width, int height, int fullscreen, int bits, pixel_format_t* format,
                  uint32_t* result_code);
void SurfaceRelease();
// Locks the back buffer for writing; returns its pixels and pitch in bytes,
// or null. Unlock before presenting.
void* SurfaceLock(int* pitch);
void SurfaceUnlock();
// Stretches the back buffer onto the window's client area (windowed) or shows
// it full screen, scaled up keeping its aspect ratio when the mode is larger.
// `frame` is the 32-bit frame it came from (the headless backend records it).
void SurfacePresent(const uint32_t* frame);
// When the window already shows `frame` as the last present left it (nothing
// exposed or resized since), waits for the display's refresh as a present
// would and returns 1: the caller skips the lock, the conversion and the
// present. Otherwise, and always headless (every present is recorded there),
// returns 0 at once.
int SurfaceRepeat(const uint32_t* frame);
