// Inside the platform layer only: what the window system shares between its
// one interface (platform/window.h, kept in platform.cpp: the window table,
// the message queue, dispatching, the back buffer's bookkeeping) and the
// backends behind it, each in its own file: the SDL desktop (window_sdl.cpp),
// the browser's page (window_web.cpp) and the scripted headless one
// (window_headless.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

inline constexpr int MAX_WINDOWS = 8;
inline constexpr int DEFAULT_DESKTOP_W = 1024, DEFAULT_DESKTOP_H = 768;  // without a display
inline constexpr int TOP_WINDOW = -1;  // headless input: resolved to the topmost window on delivery

// A window as every backend sees it; a backend keeps what it adds per window
// in a table of its own, by the record's slot (WindowSlot).
struct window_rec_t {
    int id = 0;  // 0 = free slot
    std::string title;
    window_style_t style = WINDOW_OVERLAPPED;
    window_proc_t proc = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // client area on the desktop
    int shown = 0;
    uint64_t order = 0;  // creation order; the newest live window is on top
    std::vector<uint32_t> picture;
    int picture_w = 0, picture_h = 0;
    int repaint = 1;    // the window shows something else than the last present
    int gone = 0;       // destroyed from outside
    int lost = 0;       // gone, or the display went: being closed
    int end_asked = 0;  // closed for an end asked for from outside (PlatformCatchEndSignals)
};

// The one back buffer, as every backend sees it.
struct surface_t {
    int window = 0;  // 0 = none
    int width = 0, height = 0;
    int fullscreen = 0;
    int bytes_per_pixel = 0;
    pixel_format_t format = pixel_format_t::Unknown;
    int pitch = 0;  // bytes a row of the back buffer as locked
    int locked = 0;
};

// Everything in which the backends differ. Called by platform.cpp only, and
// only on the backend that PlatformInit started.
struct window_backend_t {
    int (*start)();                        // the window system: 1 running, 0 no display (PlatformNoteStartProblem)
    void (*stop)();                        // after every window is gone
    int (*display_lost)();                 // PlatformDisplayLost
    int (*window_manager)();               // PlatformWindowManager
    void (*desktop_size)(int* w, int* h);  // PlatformDesktopSize
    void (*pointer_position)(int* x, int* y);
    int (*create_window)(window_rec_t& w, const window_desc_t& desc);  // the record filled; 0 = failed
    void (*show_window)(window_rec_t& w);                              // may mark it gone instead
    int (*activates_on_show)();                                        // showing a window activates the application
    void (*destroy_window)(window_rec_t& w);
    void (*no_windows_left)();
    void (*move_window)(window_rec_t& w);       // to w.x, w.y
    void (*refresh_geometry)(window_rec_t& w);  // w.x, w.y, w.w, w.h from the system
    void (*capture_mouse)(int on);
    void (*draw_picture)(window_rec_t& w);     // shows w.picture
    int (*take_window_gone)(window_rec_t& w);  // 1 once, when it was destroyed from outside
    void (*pump)();                            // pending system events into the queue
    void (*idle)();                            // a poll found the queue empty
    void (*wait_refresh)();                    // sleeps until the display's next refresh
    void (*deliver)(msg_t& msg);               // a message leaves the queue
    // The back buffer: its format for the window (a full-screen one may set
    // the mode), then creating it for the surface record as filled in (0:
    // out of video memory), and the rest of its life.
    pixel_format_t (*surface_format)(window_rec_t& w, int width, int height, int fullscreen, int bits);
    int (*create_surface)(window_rec_t& w);
    void (*release_surface)();
    void* (*lock_surface)(window_rec_t* w, int* pitch);
    void (*unlock_surface)();
    int (*repeat_surface)(window_rec_t& w, const uint32_t* frame);
    void (*present_surface)(window_rec_t& w, const uint32_t* frame);
};

extern const window_backend_t sdl_backend;
extern const window_backend_t web_backend;  // the browser's one canvas (window_web.cpp)
extern const window_backend_t headless_backend;

// The backend PlatformInit chose last (the SDL one before that), and what its
// start said: -1 not started, 0 no display, 1 running.
extern const window_backend_t* platform_backend;
extern int platform_init_result;

// A backend's start that found no display says why (PlatformInitProblem).
void PlatformNoteStartProblem(const std::string& why);

extern std::array<window_rec_t, MAX_WINDOWS> platform_windows;
extern surface_t platform_surface;
extern bool platform_app_active;
extern int platform_capture_window;  // gets the mouse messages while it drags

window_rec_t* FindWindow(int id);
window_rec_t* TopWindow();  // the newest live window, or null
int WindowSlot(const window_rec_t& w);

// Queues a message; a full queue drops it, as a desktop's does.
void Post(int window, msg_kind_t kind, int wparam = 0, int x = 0, int y = 0);
// Forgets every queued message.
void ClearQueue();

// The rectangle of the window's client area that shows the back buffer: the
// largest centred rectangle of the frame's aspect ratio (the whole client
// area for other windows). In client pixels.
struct client_rect_t {
    int x, y, w, h;
};
client_rect_t PresentRect(const window_rec_t& w);

// A mouse position in client pixels of the window that shows the back
// buffer, made relative to the picture and clamped to it; other windows'
// positions stay as they are. Both as unsigned 16-bit numbers.
void PictureClientPoint(const window_rec_t& w, int x, int y, int* cx, int* cy);
