// Xlib's handlers are replaced through the library SDL already loaded, looked
// up at run time, so nothing here links against X11 or needs it at all when
// SDL runs on another video driver or system.
#include "platform/x11_guard.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && !defined(_WIN32)
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using set_error_handler_t = XErrorHandler (*)(XErrorHandler);
using set_io_error_handler_t = XIOErrorHandler (*)(XIOErrorHandler);
using io_exit_handler_t = void (*)(Display*, void*);
using set_io_exit_handler_t = void (*)(Display*, io_exit_handler_t, void*);
using query_pointer_t = Bool (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
using get_window_attributes_t = Status (*)(Display*, Window, XWindowAttributes*);

using open_display_t = Display* (*)(const char*);
using close_display_t = int (*)(Display*);
using select_input_t = int (*)(Display*, Window, long);
using sync_t = int (*)(Display*, Bool);
using default_root_window_t = Window (*)(Display*);

constexpr unsigned char BAD_WINDOW = 3, BAD_ACCESS = 10, BAD_DRAWABLE = 9;
constexpr int MAX_GONE = 16;
constexpr int MAX_REPORTED = 4;

bool installed = false;
// Written by the handlers, which run on the main thread inside X calls.
std::array<unsigned long, MAX_GONE> gone{};
int gone_next = 0;
int reported = 0;
std::atomic<int> display_gone{0};
bool exit_handler_set = false;
Display* sdl_display = nullptr;  // SDL's connection, learnt from its first window
query_pointer_t query_pointer = nullptr;
get_window_attributes_t get_window_attributes = nullptr;
// The probe for a window manager: its connection, and whether the server
// refused it the root window's redirection.
Display* probe_display = nullptr;
bool probe_refused = false;

void NoteGone(unsigned long xid)
{
    if (!xid) return;
    for (unsigned long id : gone)
        if (id == xid) return;
    gone[size_t(gone_next)] = xid;
    gone_next = (gone_next + 1) % MAX_GONE;
}

int OnError(Display* display, XErrorEvent* e)
{
    if (display == probe_display && probe_display) {
        probe_refused = probe_refused || e->error_code == BAD_ACCESS;
        return 0;
    }
    // A window or drawable that no longer exists: someone else destroyed it.
    // Any other error is reported and ignored; Xlib's handler would end the
    // process from inside the call that met it.
    if (e->error_code == BAD_WINDOW || e->error_code == BAD_DRAWABLE) {
        NoteGone(e->resourceid);
    } else if (reported < MAX_REPORTED) {
        ++reported;
        std::fprintf(stderr, "vusk: X error %d (request %d.%d) on 0x%lx ignored\n", int(e->error_code),
                     int(e->request_code), int(e->minor_code), e->resourceid);
    }
    return 0;
}

void OnConnectionLost()
{
    if (display_gone.exchange(1) == 0) std::fputs("vusk: the connection to the display was lost\n", stderr);
}

int OnIoError(Display*)
{
    OnConnectionLost();
    if (!exit_handler_set) {
        // This Xlib ends the process as soon as the handler returns, with
        // the player thread still running: end it here, the same way, but
        // without running destructors under that thread.
        std::fflush(stdout);
        std::_Exit(1);
    }
    return 0;
}

// Called after OnIoError; returning keeps the process alive, the connection
// stays dead and the program shuts down through its windows' close.
void OnIoExit(Display*, void*) { OnConnectionLost(); }

template <typename Fn>
Fn Symbol(void* lib, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(lib ? lib : RTLD_DEFAULT, name));
}

void InstallHandlers(void* lib)
{
    const auto set_error = Symbol<set_error_handler_t>(lib, "XSetErrorHandler");
    const auto set_io_error = Symbol<set_io_error_handler_t>(lib, "XSetIOErrorHandler");
    if (!set_error || !set_io_error) return;
    installed = true;
    set_error(OnError);
    set_io_error(OnIoError);
}

}  // namespace

void X11GuardBeforeVideo()
{
    // Before SDL's video starts, so that SDL's own handler passes errors on
    // to ours and puts ours back, not Xlib's, when the video stops (it
    // closes its connections after that, and errors still on the way would
    // end the process there).
    if (void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) InstallHandlers(lib);
}

void X11GuardAfterVideo()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    if (!installed)  // SDL loaded Xlib itself just now
        InstallHandlers(dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD));
    if (installed) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // The exit handler belongs to one connection: SDL's, found through a
    // window; X11WindowId installs it with the first.
}

unsigned long X11WindowId(SDL_Window* window)
{
    if (!installed || !window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    if (!sdl_display) {
        sdl_display = info.info.x11.display;
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        query_pointer = Symbol<query_pointer_t>(lib, "XQueryPointer");
        get_window_attributes = Symbol<get_window_attributes_t>(lib, "XGetWindowAttributes");
    }
    if (!exit_handler_set) {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (const auto set_exit = Symbol<set_io_exit_handler_t>(lib, "XSetIOErrorExitHandler")) {
            set_exit(info.info.x11.display, OnIoExit, nullptr);
            exit_handler_set = true;
        }
    }
    return static_cast<unsigned long>(info.info.x11.window);
}

void X11GuardNote(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify) NoteGone(x.xdestroywindow.window);
}

int X11TakeWindowGone(unsigned long xid)
{
    if (!xid) return 0;
    for (unsigned long& id : gone)
        if (id == xid) {
            id = 0;
            return 1;
        }
    return 0;
}

int X11WindowAlive(unsigned long xid)
{
    if (!get_window_attributes || !sdl_display || !xid || display_gone.load()) return 1;
    // A destroyed window answers with an error, which OnError notes.
    XWindowAttributes attributes;
    return get_window_attributes(sdl_display, Window(xid), &attributes) != 0 || display_gone.load();
}

int X11DisplayGone() { return display_gone.load(); }

int X11WindowManager()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!installed || !driver || SDL_strcmp(driver, "x11") != 0) return 1;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    const auto open = Symbol<open_display_t>(lib, "XOpenDisplay");
    const auto close = Symbol<close_display_t>(lib, "XCloseDisplay");
    const auto select = Symbol<select_input_t>(lib, "XSelectInput");
    const auto sync = Symbol<sync_t>(lib, "XSync");
    const auto root = Symbol<default_root_window_t>(lib, "XDefaultRootWindow");
    if (!open || !close || !select || !sync || !root || display_gone.load()) return 1;
    // Only one client may redirect the root window's children: the window
    // manager. Asking for it is refused while one runs; granted, it goes
    // again with the connection.
    probe_display = open(nullptr);
    if (!probe_display) return 1;
    probe_refused = false;
    select(probe_display, root(probe_display), SubstructureRedirectMask);
    sync(probe_display, False);
    close(probe_display);
    probe_display = nullptr;
    return probe_refused ? 1 : 0;
}

int X11PointerPosition(unsigned long xid, int* x, int* y)
{
    if (!query_pointer || !sdl_display || !xid || display_gone.load()) return 0;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!query_pointer(sdl_display, Window(xid), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return 0;
    *x = root_x;
    *y = root_y;
    return 1;
}

#else

void X11GuardBeforeVideo() {}
void X11GuardAfterVideo() {}
unsigned long X11WindowId(SDL_Window*) { return 0; }
void X11GuardNote(const SDL_Event&) {}
int X11TakeWindowGone(unsigned long) { return 0; }
int X11WindowAlive(unsigned long) { return 1; }
int X11DisplayGone() { return 0; }
int X11WindowManager() { return 1; }
int X11PointerPosition(unsigned long, int*, int*) { return 0; }

#endif
