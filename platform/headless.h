// The scripted headless backend: the same window, message and presentation
// services as the desktop, without a display. Tests queue input messages, read
// back every presented frame and script message boxes, local time and shell
// opens. Selected by HeadlessEnable() or by the environment VUSK_HEADLESS=1
// (read when the platform starts up).
//
// The scripted "desktop" is 1024 x 768 at 32 bits (HeadlessSetDesktop changes
// it). Queued input goes to the topmost live window: the dialog while one is
// open, else the display window. Coordinates are that window's client pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pixel_format.h"

// Turns the headless backend on for the rest of the process.
void HeadlessEnable();
// 1 when the headless backend is in use.
int HeadlessActive();

// Forgets every window, queued message, presented frame, log and script
// setting (back to the defaults above), and an end asked for by a signal.
// Call at the start of each test.
void HeadlessReset();

// Desktop size and the pixel format that windows take (Rgb888 and Unknown
// are formats the display rejects). A full-screen mode takes the format of
// the bits it is asked for, except that a mode of 16 bits reports 5-5-5 when
// `fullscreen_555` is set.
void HeadlessSetDesktop(int width, int height, pixel_format_t format, int fullscreen_555 = 0);

// Whether a window manager draws the captions (PlatformWindowManager; 0 by
// default, as on a bare X display).
void HeadlessSetWindowManager(int on);

// Whether the scripted display offers a full-screen mode of the frame's own
// size besides the desktop's (0 by default). With 1 a full-screen back buffer
// switches the display to that mode, as the desktop backend does where a
// display offers it, and destroying its window switches the desktop's back.
void HeadlessOfferFrameMode(int on);
// The scripted display's mode as it stands: the desktop's size, or the mode
// a full-screen window switched to.
void HeadlessDisplayMode(int* width, int* height);

// Input, queued behind what is waiting; delivered by the next PumpMessages.
void HeadlessPushKey(int vk, int shift = 0);  // key down, virtual-key code
void HeadlessPushMouseMove(int x, int y, int left_down);
void HeadlessPushClick(int x, int y);     // left button down at x, y
void HeadlessPushButtonUp(int x, int y);  // left button released at x, y
void HeadlessPushClose();                 // the close box: close -> destroy -> quit
void HeadlessPushExpose();                // the window must be redrawn
void HeadlessPushResize(int w, int h);    // new client size in pixels
void HeadlessPushActivate();              // application activation
// The topmost window destroyed by someone else (a window manager's kill):
// closed as by its close box, then destroyed whatever its procedure answers.
void HeadlessDestroyFromOutside();
// The connection to the display breaks: PlatformDisplayLost() says 1 and
// every window is closed that way.
void HeadlessLoseDisplay();
// Whether showing a window activates the application at once, as a desktop
// does for a new foreground window (1, the default). With 0, nothing is
// activated until HeadlessPushActivate.
void HeadlessSetActivateOnShow(int on);

// Called after every PresentFrame (even one that shows nothing) with the
// number of PresentFrame calls so far, starting at 0, so a test can inject
// input per frame. An empty function removes the hook.
void HeadlessSetFrameHook(std::function<void(int frame_index)> hook);

// Called when MessagePeek finds the queue empty (then the queue is looked at
// again), so a test can answer a dialog that polls for input. An empty
// function removes the hook.
void HeadlessSetIdleHook(std::function<void()> hook);

// The scripted display's clock, in refresh intervals waited so far: every
// frame that reaches the client area waits for one, and so does a poll that
// finds the queue empty when the poll before it found it empty too, with no
// present and no message taken in between.
int HeadlessRefreshes();

// What the last blit put on the client area.
struct headless_frame_t {
    int width = 0, height = 0;                        // frame size in pixels
    pixel_format_t format = pixel_format_t::Unknown;  // the back buffer's
    int pitch = 0;                                    // bytes per row of `screen`
    std::vector<uint8_t> screen;                      // the back buffer in the screen format
    std::vector<uint32_t> frame;                      // the 32-bit frame as handed to PresentFrame
    int client_w = 0, client_h = 0;                   // the client area it was stretched onto
};
// Number of frames that reached the client area (blits or flips).
int HeadlessFrameCount();
// Number of PresentFrame calls, shown or not.
int HeadlessPresentCalls();
// Called by PresentFrame on every call, last: counts it and runs the frame
// hook (headless only; nothing otherwise).
void HeadlessAfterPresentFrame();
// The last frame that reached the client area; empty before the first.
const headless_frame_t& HeadlessLastFrame();

// The picture of the topmost live window drawn by the platform itself (the
// setup dialog, the loading window): 0x00RRGGBB, width x height; empty when
// there is none.
struct headless_picture_t {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
headless_picture_t HeadlessWindowPicture();

// Local time returned by PlatformLocalTime.
void HeadlessSetLocalTime(int hour, int minute, int second);

// Targets given to PlatformShellOpen, in order (nothing is started).
const std::vector<std::string>& HeadlessShellOpens();

// The next `count` starts of the window system fail, each with `why` as the
// problem PlatformInitProblem reports; and the starts tried since the reset.
void HeadlessFailStarts(int count, const char* why);
int HeadlessStartAttempts();

// The answer every following message box gives (MB_ANSWER_OK by default).
void HeadlessSetMessageBoxAnswer(int answer);
struct headless_msgbox_t {
    std::string text, title;
    int kind = 0;
};
// Every message box shown, in order.
const std::vector<headless_msgbox_t>& HeadlessMessageBoxes();
