// The platform layer over SDL2, and the scripted headless backend that stands
// in for it in tests. Both share the window table and the message queue; only
// event intake, surfaces and presentation differ.
#include "platform/platform.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/shrink.h"
#include "platform/window.h"
#include "platform/x11_guard.h"

namespace {

constexpr int MAX_WINDOWS = 8;
constexpr int QUEUE_SIZE = 256;
constexpr int TOP_WINDOW = -1;  // headless input: resolved to the topmost window on delivery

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
    SDL_Window* sdl_window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture_tex = nullptr;
    int vsync = 0;          // the renderer says its presents wait for the display's refresh
    int repaint = 1;        // the window shows something else than the last present
    unsigned long xid = 0;  // the X window behind it, when SDL runs on X11
    int gone = 0;           // destroyed from outside
    int lost = 0;           // gone, or the display went: being closed
};

struct surface_t {
    int window = 0;
    int width = 0, height = 0;
    int fullscreen = 0;
    int bytes_per_pixel = 0;
    pixel_format_t format = pixel_format_t::Unknown;
    SDL_Texture* texture = nullptr;  // desktop
    std::vector<uint32_t> shown;     // desktop: the frame last put on the window
    // Desktop, a window smaller than the frame: the back buffer is kept here
    // and reduced into `small` for the window.
    int shrinking = 0;
    std::vector<uint8_t> full;
    std::vector<uint32_t> small;
    SDL_Texture* small_texture = nullptr;
    int small_w = 0, small_h = 0;
    std::vector<uint8_t> pixels;  // headless
    int pitch = 0;
    int locked = 0;
};

struct headless_state_t {
    int desktop_w = 1024, desktop_h = 768, fullscreen_555 = 0;
    pixel_format_t desktop_format = pixel_format_t::Xrgb8888;
    int display_lost = 0;
    int pointer_x = 0, pointer_y = 0;
    int activate_on_show = 1;
    std::function<void(int)> frame_hook;
    std::function<void()> idle_hook;
    int present_calls = 0;
    int frame_count = 0;
    headless_frame_t last_frame;
    int hour = 12, minute = 0, second = 0;
    std::vector<std::string> shell_opens;
    int msgbox_answer = MB_ANSWER_OK;
    std::vector<headless_msgbox_t> msgboxes;
};

int g_init_result = -1;  // -1 = not started
bool g_headless_enabled = false;
bool g_headless = false;
headless_state_t g_script;

std::array<window_rec_t, MAX_WINDOWS> g_windows;
int g_next_id = 1;
uint64_t g_next_order = 1;
bool g_app_active = false;
int g_capture_window = 0;  // gets the mouse messages while it drags

std::array<msg_t, QUEUE_SIZE> g_queue;
int g_queue_head = 0, g_queue_count = 0;

surface_t g_surface;

// Presents on the desktop are paced to the display's refresh: a renderer with
// vertical sync waits by itself; where it does not (a virtual display, a
// software renderer) the rest of the refresh interval is slept. A loop that
// polls for input without presenting anything is held the same way.
struct pacer_t {
    std::chrono::steady_clock::time_point next_due{};
    bool running = false;
    std::chrono::microseconds interval{16667};
    int idle_polls = 0;  // empty polls since the last present
};
pacer_t g_pacer;

bool HeadlessWanted()
{
    if (g_headless_enabled) return true;
    const char* env = std::getenv("VUSK_HEADLESS");
    return env && std::strcmp(env, "1") == 0;
}

window_rec_t* FindWindow(int id)
{
    if (id <= 0) return nullptr;
    for (auto& w : g_windows)
        if (w.id == id) return &w;
    return nullptr;
}

window_rec_t* TopWindow()
{
    window_rec_t* top = nullptr;
    for (auto& w : g_windows)
        if (w.id && (!top || w.order > top->order)) top = &w;
    return top;
}

window_rec_t* FindSdlWindow(Uint32 sdl_id)
{
    for (auto& w : g_windows)
        if (w.id && w.sdl_window && SDL_GetWindowID(w.sdl_window) == sdl_id) return &w;
    return nullptr;
}

void Post(const msg_t& msg)
{
    if (g_queue_count == QUEUE_SIZE) return;  // a full queue drops new input, as a desktop's does
    g_queue[(g_queue_head + g_queue_count) % QUEUE_SIZE] = msg;
    ++g_queue_count;
}

void Post(int window, msg_kind_t kind, int wparam = 0, int x = 0, int y = 0)
{
    Post(msg_t{window, kind, wparam, x, y});
}

// The rectangle of the window's client area that shows the back buffer: the
// largest centred rectangle of the frame's aspect ratio, in a window as in
// full screen (a window of another shape gets bars, not a distorted picture).
SDL_Rect PresentRect(const window_rec_t& w)
{
    SDL_Rect r{0, 0, w.w, w.h};
    if (g_surface.window == w.id && g_surface.width > 0 && g_surface.height > 0) {
        const int64_t sw = g_surface.width, sh = g_surface.height;
        if (int64_t(w.w) * sh > int64_t(w.h) * sw) {
            r.h = w.h;
            r.w = int(sw * w.h / sh);
        } else {
            r.w = w.w;
            r.h = int(sh * w.w / sw);
        }
        r.x = (w.w - r.w) / 2;
        r.y = (w.h - r.h) / 2;
    }
    return r;
}

// A mouse position in client pixels of the window that shows the back
// buffer, made relative to the picture and clamped to it; other windows'
// positions stay as they are. Both as unsigned 16-bit numbers.
void PictureClientPoint(const window_rec_t& w, int x, int y, int* cx, int* cy)
{
    if (g_surface.window == w.id) {
        const SDL_Rect r = PresentRect(w);
        x = std::clamp(x - r.x, 0, r.w > 0 ? r.w - 1 : 0);
        y = std::clamp(y - r.y, 0, r.h > 0 ? r.h - 1 : 0);
    }
    *cx = x & 0xFFFF;
    *cy = y & 0xFFFF;
}

// ---- desktop (SDL) ----------------------------------------------------------

// One refresh of the display the window is on; 60 Hz when the display does
// not say.
std::chrono::microseconds RefreshInterval(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    int hz = 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000) hz = 60;
    return std::chrono::microseconds(1000000 / hz);
}

// Called after every desktop present: sleeps until one refresh interval has
// passed since the last one. When vertical sync already made the present
// wait, less than a couple of milliseconds remain and nothing is slept, so
// the two never add up to a missed refresh.
void PaceAfterPresent(const window_rec_t& w)
{
    using clock = std::chrono::steady_clock;
    g_pacer.idle_polls = 0;
    const clock::time_point now = clock::now();
    if (!g_pacer.running || now > g_pacer.next_due + g_pacer.interval) {
        // The first present, or one that came more than a refresh late
        // (loading, a long frame): start a new cadence from here.
        g_pacer.interval = RefreshInterval(w.sdl_window);
        g_pacer.next_due = now + g_pacer.interval;
        g_pacer.running = true;
        return;
    }
    const auto slack = w.vsync ? std::chrono::milliseconds(2) : std::chrono::milliseconds(0);
    if (g_pacer.next_due - now > slack) std::this_thread::sleep_until(g_pacer.next_due);
    g_pacer.next_due += g_pacer.interval;
}

// 1 when the accelerated renderer turned out to rasterise in software (a
// virtual display, a machine without a graphics driver); -1 until known.
int g_gl_in_software = -1;

#if defined(_WIN32) && !defined(_WIN64)
#define VUSK_GL_API __stdcall
#else
#define VUSK_GL_API
#endif

// Whether an OpenGL renderer's driver draws on the processor: then every
// present runs a rasteriser with its thread pool to copy one picture, many
// times the cost of blitting it straight into the window.
bool SdlRendererInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using get_string_t = const unsigned char*(VUSK_GL_API*)(unsigned int);
    const auto get_string = reinterpret_cast<get_string_t>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const unsigned char* raw = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!raw) return false;
    std::string name(reinterpret_cast<const char*>(raw));
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast", "gdi generic"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

// The window's renderer: accelerated with vertical sync where the system
// offers one that draws on the graphics card, else SDL's software renderer
// writing into the window's own pixels.
SDL_Renderer* SdlCreateRenderer(SDL_Window* window, int* vsync)
{
    SDL_Renderer* renderer = nullptr;
    if (g_gl_in_software != 1) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer && g_gl_in_software < 0) {
            g_gl_in_software = SdlRendererInSoftware(renderer) ? 1 : 0;
            if (g_gl_in_software == 1) {
                SDL_DestroyRenderer(renderer);
                renderer = nullptr;
            }
        }
    }
    if (!renderer) {
        // The window's pixels themselves, not a texture of a software GL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    *vsync = 0;
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0)
        *vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
    return renderer;
}

void SdlRefreshGeometry(window_rec_t& w)
{
    if (!w.sdl_window) return;
    SDL_GetWindowPosition(w.sdl_window, &w.x, &w.y);
    SDL_GetWindowSize(w.sdl_window, &w.w, &w.h);
}

void SdlDrawPicture(window_rec_t& w)
{
    if (!w.renderer || w.picture.empty() || w.lost) return;
    if (!w.picture_tex) {
        w.picture_tex =
            SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w.picture_w, w.picture_h);
        if (!w.picture_tex) return;
    }
    SDL_UpdateTexture(w.picture_tex, nullptr, w.picture.data(), w.picture_w * 4);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.picture_tex, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

void SdlTranslate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        window_rec_t* w = FindSdlWindow(e.window.windowID);
        if (!w) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            SdlRefreshGeometry(*w);
            Post(w->id, MSG_MOVE);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            SdlRefreshGeometry(*w);
            w->repaint = 1;
            Post(w->id, MSG_SIZE, 0, w->w, w->h);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            w->repaint = 1;
            Post(w->id, MSG_PAINT);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!g_app_active) {
                g_app_active = true;
                Post(w->id, MSG_ACTIVATEAPP, 1);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Post(w->id, MSG_CLOSE);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_SYSWMEVENT:
        X11GuardNote(e);
        break;
    case SDL_KEYDOWN: {
        window_rec_t* w = FindSdlWindow(e.key.windowID);
        if (!w) w = TopWindow();
        if (!w) return;
        if (e.key.keysym.mod & KMOD_ALT) {
            // System keys: only Alt+F4 means something (close the window).
            if (e.key.keysym.sym == SDLK_F4) Post(w->id, MSG_CLOSE);
            return;
        }
        const int vk = VirtualKeyFromSdl(e.key.keysym.sym);
        if (vk) Post(w->id, MSG_KEYDOWN, vk, (e.key.keysym.mod & KMOD_SHIFT) ? 1 : 0);
        break;
    }
    case SDL_MOUSEMOTION: {
        window_rec_t* w = FindSdlWindow(e.motion.windowID);
        if (!w) w = FindWindow(g_capture_window);
        if (!w) return;
        int x, y;
        PictureClientPoint(*w, e.motion.x, e.motion.y, &x, &y);
        Post(w->id, MSG_MOUSEMOVE, (e.motion.state & SDL_BUTTON_LMASK) ? 1 : 0, x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT) return;
        window_rec_t* w = FindSdlWindow(e.button.windowID);
        if (!w) w = FindWindow(g_capture_window);
        if (!w) return;
        int x, y;
        PictureClientPoint(*w, e.button.x, e.button.y, &x, &y);
        if (e.type == SDL_MOUSEBUTTONDOWN)
            Post(w->id, MSG_LBUTTONDOWN, 1, x, y);
        else
            Post(w->id, MSG_LBUTTONUP, 0, x, y);
        break;
    }
    default:
        break;
    }
}

void PumpSdl()
{
    // After the connection broke, Xlib has nothing more to say.
    if (g_headless || g_init_result != 1 || X11DisplayGone()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) SdlTranslate(e);
}

// A window destroyed from outside, or every window when the connection to
// the display broke, is closed as its close box would: its owner then shuts
// down in its own order, and the window is destroyed even if the owner
// would keep it.
void CloseLostWindows()
{
    if (g_init_result != 1) return;
    const int display_gone = PlatformDisplayLost();
    for (auto& w : g_windows) {
        if (!w.id || w.lost) continue;
        if (!g_headless) w.gone = w.gone || X11TakeWindowGone(w.xid);
        if (display_gone || w.gone) {
            w.lost = 1;
            Post(w.id, MSG_CLOSE);
        }
    }
}

// A poll that finds nothing, a second time without a present in between: the
// caller spins waiting for input, so the rest of the refresh interval is slept
// first. (Sleeping, not SDL's waiting for an event: that wakes itself through
// a message to one of our windows, which fails when the window was destroyed
// from outside.)
void IdlePoll()
{
    if (g_headless || g_init_result != 1) return;
    if (g_pacer.idle_polls++ == 0) return;
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (!g_pacer.running || now >= g_pacer.next_due) {
        g_pacer.next_due = now + g_pacer.interval;
        g_pacer.running = true;
    }
    std::this_thread::sleep_until(g_pacer.next_due);
    g_pacer.next_due += g_pacer.interval;
    PumpSdl();
}

// ---- headless ---------------------------------------------------------------

// Applies a queued headless message to the window it reaches: resizes change
// the client area before the procedure hears of them.
void HeadlessDeliver(msg_t& msg)
{
    if (msg.window != TOP_WINDOW) return;
    window_rec_t* w = TopWindow();
    msg.window = w ? w->id : 0;
    if (w && msg.kind == MSG_SIZE) {
        w->w = msg.x;
        w->h = msg.y;
    }
    if (w && (msg.kind == MSG_MOUSEMOVE || msg.kind == MSG_LBUTTONDOWN || msg.kind == MSG_LBUTTONUP)) {
        g_script.pointer_x = w->x + int16_t(msg.x);
        g_script.pointer_y = w->y + int16_t(msg.y);
        PictureClientPoint(*w, int16_t(msg.x), int16_t(msg.y), &msg.x, &msg.y);
    }
}

void HeadlessPushMsg(msg_kind_t kind, int wparam = 0, int x = 0, int y = 0) { Post(TOP_WINDOW, kind, wparam, x, y); }

// The headless full-screen mode of `bits`: a 16-bit one reports 5-5-5 when
// the script says so.
pixel_format_t HeadlessModeFormat(int bits)
{
    const pixel_format_t f = PixelFormatOfDepth(bits);
    return f == pixel_format_t::Rgb565 && g_script.fullscreen_555 ? pixel_format_t::Rgb555 : f;
}

Uint32 SdlFormatOf(pixel_format_t f)
{
    switch (f) {
    case pixel_format_t::Rgb555:
        return SDL_PIXELFORMAT_RGB555;
    case pixel_format_t::Rgb565:
        return SDL_PIXELFORMAT_RGB565;
    case pixel_format_t::Rgb888:
        return SDL_PIXELFORMAT_RGB24;
    case pixel_format_t::Xrgb8888:
        return SDL_PIXELFORMAT_RGB888;
    case pixel_format_t::Unknown:
        break;
    }
    return SDL_PIXELFORMAT_UNKNOWN;
}

// The back buffer's format for a window on a desktop of SDL format `desktop`:
// ours of the same size (SDL turns the texture into the desktop's own layout
// when it presents), 5-5-5 where the desktop's 16 bits are 5-5-5.
pixel_format_t SdlBackBufferFormat(Uint32 desktop)
{
    switch (SDL_BYTESPERPIXEL(desktop)) {
    case 4:
        return pixel_format_t::Xrgb8888;
    case 3:
        return pixel_format_t::Rgb888;
    default:
        return SDL_PIXELLAYOUT(desktop) == SDL_PACKEDLAYOUT_1555 ? pixel_format_t::Rgb555 : pixel_format_t::Rgb565;
    }
}

}  // namespace

// ---- services ---------------------------------------------------------------

int PlatformVideoStarted() { return g_init_result == 1 && !g_headless ? 1 : 0; }

int HeadlessScriptMessageBox(const char* text, const char* title, int kind)
{
    g_script.msgboxes.push_back({text, title, kind});
    return g_script.msgbox_answer;
}

void HeadlessScriptLocalTime(int* hour, int* minute, int* second)
{
    *hour = g_script.hour;
    *minute = g_script.minute;
    *second = g_script.second;
}

void HeadlessScriptShellOpen(const char* target) { g_script.shell_opens.emplace_back(target); }

uint32_t PlatformMillis()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlatformSleep(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- window system ------------------------------------------------------------

int PlatformInit()
{
    if (g_init_result >= 0) return g_init_result;
    g_headless = HeadlessWanted();
    if (g_headless) {
        g_init_result = 1;
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Ctrl+C and kill end the program as usual instead of becoming a quit
    // event that nobody asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    X11GuardBeforeVideo();
    g_init_result = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
    if (g_init_result == 1) {
        // Without a display SDL falls back to drawing nowhere; that counts as
        // no display unless such a driver was asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool nowhere = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                                        std::strcmp(driver, "evdev") == 0);
        if (nowhere && !(asked && *asked)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            g_init_result = 0;
        }
    }
    if (g_init_result == 1) X11GuardAfterVideo();
    return g_init_result;
}

void PlatformQuit()
{
    for (auto& w : g_windows)
        if (w.id) WindowDestroy(w.id);
    SurfaceRelease();
    // A broken connection is not closed: the process is ending, and closing
    // it would only meet the break again.
    if (g_init_result == 1 && !g_headless && !PlatformDisplayLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_init_result = -1;
    g_queue_count = 0;
}

int PlatformDisplayLost()
{
    if (g_headless) return g_script.display_lost;
    return X11DisplayGone();
}

void PlatformDesktopSize(int* width, int* height)
{
    *width = g_script.desktop_w;
    *height = g_script.desktop_h;
    if (g_headless || g_init_result != 1) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

int VirtualKeyFromSdl(int keycode)
{
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 112 + (keycode - SDLK_F1);
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return 97 + (keycode - SDLK_KP_1);
    struct pair_t {
        int sdl, vk;
    };
    static constexpr pair_t table[] = {
        {SDLK_BACKSPACE, 8},      {SDLK_TAB, 9},
        {SDLK_RETURN, 13},        {SDLK_KP_ENTER, 13},
        {SDLK_LSHIFT, 16},        {SDLK_RSHIFT, 16},
        {SDLK_LCTRL, 17},         {SDLK_RCTRL, 17},
        {SDLK_PAUSE, 19},         {SDLK_CAPSLOCK, 20},
        {SDLK_ESCAPE, 27},        {SDLK_SPACE, 32},
        {SDLK_PAGEUP, 33},        {SDLK_PAGEDOWN, 34},
        {SDLK_END, 35},           {SDLK_HOME, 36},
        {SDLK_LEFT, 37},          {SDLK_UP, 38},
        {SDLK_RIGHT, 39},         {SDLK_DOWN, 40},
        {SDLK_PRINTSCREEN, 44},   {SDLK_INSERT, 45},
        {SDLK_DELETE, 46},        {SDLK_KP_0, 96},
        {SDLK_KP_MULTIPLY, 106},  {SDLK_KP_PLUS, 107},
        {SDLK_KP_MINUS, 109},     {SDLK_KP_PERIOD, 110},
        {SDLK_KP_DIVIDE, 111},    {SDLK_NUMLOCKCLEAR, 144},
        {SDLK_SCROLLLOCK, 145},   {SDLK_SEMICOLON, 186},
        {SDLK_EQUALS, 187},       {SDLK_COMMA, 188},
        {SDLK_MINUS, 189},        {SDLK_PERIOD, 190},
        {SDLK_SLASH, 191},        {SDLK_BACKQUOTE, 192},
        {SDLK_LEFTBRACKET, 219},  {SDLK_BACKSLASH, 220},
        {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},
    };
    for (const auto& p : table)
        if (p.sdl == keycode) return p.vk;
    return 0;
}

int WindowCreate(const window_desc_t& desc)
{
    if (PlatformInit() != 1) return 0;
    window_rec_t* w = nullptr;
    for (auto& slot : g_windows)
        if (!slot.id) {
            w = &slot;
            break;
        }
    if (!w || desc.client_w <= 0 || desc.client_h <= 0) return 0;
    *w = window_rec_t{};
    w->title = desc.title ? desc.title : "";
    w->style = desc.style;
    w->proc = desc.proc;
    w->w = desc.client_w;
    w->h = desc.client_h;
    int dw, dh;
    PlatformDesktopSize(&dw, &dh);
    if (desc.style == WINDOW_FULLSCREEN) {
        w->x = w->y = 0;
        w->w = dw;
        w->h = dh;
    } else {
        w->x = desc.x >= 0 ? desc.x : dw / 2 - desc.client_w / 2;
        w->y = desc.y >= 0 ? desc.y : dh / 2 - desc.client_h / 2;
    }
    if (!g_headless) {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (desc.style == WINDOW_OVERLAPPED)
            flags |= SDL_WINDOW_RESIZABLE;
        else if (desc.style == WINDOW_CAPTIONLESS)
            flags |= SDL_WINDOW_BORDERLESS;
        else if (desc.style == WINDOW_FULLSCREEN)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        w->sdl_window = SDL_CreateWindow(w->title.c_str(), w->x, w->y, w->w, w->h, flags);
        if (!w->sdl_window) {
            *w = window_rec_t{};
            return 0;
        }
        w->renderer = SdlCreateRenderer(w->sdl_window, &w->vsync);
        if (w->renderer) SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        // Only now: a renderer may have made SDL replace the X window.
        w->xid = X11WindowId(w->sdl_window);
        X11TakeWindowGone(w->xid);  // a note about an earlier window of that id
        if (desc.icon && desc.icon_w > 0 && desc.icon_h > 0) {
            std::vector<uint32_t> argb(size_t(desc.icon_w) * desc.icon_h);
            for (size_t i = 0; i < argb.size(); ++i) argb[i] = desc.icon[i] | 0xFF000000u;
            SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), desc.icon_w, desc.icon_h, 32,
                                                                   desc.icon_w * 4, SDL_PIXELFORMAT_ARGB8888);
            if (icon) {
                SDL_SetWindowIcon(w->sdl_window, icon);
                SDL_FreeSurface(icon);
            }
        }
        if (desc.style == WINDOW_FULLSCREEN) SDL_ShowCursor(SDL_DISABLE);
        SdlRefreshGeometry(*w);
    }
    w->id = g_next_id++;
    w->order = g_next_order++;
    return w->id;
}

void WindowShow(int window)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return;
    w->shown = 1;
    // SDL waits for the window to be mapped, for ever if someone destroyed
    // it before it was ever shown: then it is closed as lost instead.
    if (w->sdl_window && w->xid && !X11WindowAlive(w->xid))
        w->gone = 1;
    else if (w->sdl_window && !w->lost) {
        SDL_ShowWindow(w->sdl_window);
        SDL_RaiseWindow(w->sdl_window);
        SdlRefreshGeometry(*w);
        SdlDrawPicture(*w);
    }
    // The new foreground window activates the application; a desktop without
    // a window manager never says so, so it is sent here.
    if (!g_headless || g_script.activate_on_show) {
        g_app_active = true;
        MessageSend(window, MSG_ACTIVATEAPP, 1);
    }
}

void WindowDestroy(int window)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return;
    MessageSend(window, MSG_DESTROY);
    w = FindWindow(window);  // the procedure may have destroyed it already
    if (!w) return;
    if (g_surface.window == window) SurfaceRelease();
    if (g_capture_window == window) WindowCaptureMouse(window, 0);
    // Over a broken connection SDL would wait for ever for the server to
    // confirm; what it holds is given back when the process ends.
    if (!X11DisplayGone()) {
        if (w->picture_tex) SDL_DestroyTexture(w->picture_tex);
        if (w->renderer) SDL_DestroyRenderer(w->renderer);
        if (w->sdl_window) SDL_DestroyWindow(w->sdl_window);
    }
    *w = window_rec_t{};
    if (!TopWindow()) {
        g_app_active = false;
        if (!g_headless && g_init_result == 1 && !X11DisplayGone()) SDL_ShowCursor(SDL_ENABLE);
    }
}

int WindowAlive(int window) { return FindWindow(window) ? 1 : 0; }

void WindowMove(int window, int x, int y)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return;
    w->x = x;
    w->y = y;
    if (w->sdl_window) {
        SDL_SetWindowPosition(w->sdl_window, x, y);
        SdlRefreshGeometry(*w);
    }
}

int WindowClientRect(int window, int* left, int* top, int* right, int* bottom)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return 0;
    if (w->sdl_window) SdlRefreshGeometry(*w);
    const SDL_Rect r = PresentRect(*w);
    *left = w->x + r.x;
    *top = w->y + r.y;
    *right = *left + r.w;
    *bottom = *top + r.h;
    return 1;
}

void WindowCaptureMouse(int window, int on)
{
    if (on && !FindWindow(window)) return;
    if (!on && g_capture_window != window) return;
    g_capture_window = on ? window : 0;
    if (!g_headless && g_init_result == 1 && !X11DisplayGone()) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PointerPosition(int* x, int* y)
{
    *x = g_script.pointer_x;
    *y = g_script.pointer_y;
    if (g_headless || g_init_result != 1 || X11DisplayGone()) return;
    const window_rec_t* top = TopWindow();
    if (!top || !X11PointerPosition(top->xid, x, y)) SDL_GetGlobalMouseState(x, y);
}

void WindowSetPicture(int window, const uint32_t* pixels, int width, int height)
{
    window_rec_t* w = FindWindow(window);
    if (!w || !pixels || width <= 0 || height <= 0) return;
    w->picture.assign(pixels, pixels + size_t(width) * height);
    if (w->picture_tex && (w->picture_w != width || w->picture_h != height)) {
        SDL_DestroyTexture(w->picture_tex);
        w->picture_tex = nullptr;
    }
    w->picture_w = width;
    w->picture_h = height;
    if (w->shown) SdlDrawPicture(*w);
}

// ---- messages -------------------------------------------------------------------

int MessagePeek()
{
    PumpSdl();
    CloseLostWindows();
    if (g_queue_count == 0) IdlePoll();
    if (g_queue_count == 0 && g_headless && g_script.idle_hook) {
        auto hook = g_script.idle_hook;  // the hook may replace itself
        hook();
    }
    return g_queue_count > 0 ? 1 : 0;
}

int MessageGet(msg_t* msg)
{
    PumpSdl();
    CloseLostWindows();
    if (g_queue_count == 0) return 0;
    *msg = g_queue[g_queue_head];
    g_queue_head = (g_queue_head + 1) % QUEUE_SIZE;
    --g_queue_count;
    HeadlessDeliver(*msg);
    return 1;
}

void MessageDispatch(const msg_t& msg)
{
    window_rec_t* w = FindWindow(msg.window);
    if (!w || msg.kind == MSG_QUIT) return;
    const window_proc_t proc = w->proc;
    const int handled = proc ? proc(msg.window, msg) : 0;
    w = FindWindow(msg.window);
    if (!w) return;
    if (msg.kind == MSG_CLOSE && (!handled || w->lost))
        WindowDestroy(msg.window);
    else if (msg.kind == MSG_PAINT && !handled)
        SdlDrawPicture(*w);
}

void MessagePostQuit(int exit_code) { Post(0, MSG_QUIT, exit_code); }

void MessageSend(int window, msg_kind_t kind, int wparam, int x, int y)
{
    MessageDispatch(msg_t{window, kind, wparam, x, y});
}

// ---- surfaces -------------------------------------------------------------------

int SurfaceCreate(int window, int width, int height, int fullscreen, int bits, pixel_format_t* format,
                  uint32_t* result_code)
{
    *result_code = 0;
    window_rec_t* w = FindWindow(window);
    if (!w || width <= 0 || height <= 0) {
        *result_code = 0x80004005u;  // "unspecified failure"
        return 0;
    }
    SurfaceRelease();
    pixel_format_t f = pixel_format_t::Unknown;
    if (g_headless) {
        f = fullscreen ? HeadlessModeFormat(bits) : g_script.desktop_format;
    } else if (fullscreen) {
        f = PixelFormatOfDepth(bits);
        // A real mode of the frame's size where the display offers one;
        // otherwise the desktop mode, the frame scaled up (PresentRect).
        const int modes = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < modes; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
                if (SDL_SetWindowDisplayMode(w->sdl_window, &mode) == 0 &&
                    SDL_SetWindowFullscreen(w->sdl_window, SDL_WINDOW_FULLSCREEN) == 0)
                    SdlRefreshGeometry(*w);
                break;
            }
        }
    } else {
        Uint32 desktop = SDL_GetWindowPixelFormat(w->sdl_window);
        if (desktop == SDL_PIXELFORMAT_UNKNOWN) {
            SDL_DisplayMode mode;
            desktop = SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.format : Uint32(SDL_PIXELFORMAT_RGB888);
        }
        f = SdlBackBufferFormat(desktop);
    }
    g_surface = surface_t{};
    g_surface.window = window;
    g_surface.width = width;
    g_surface.height = height;
    g_surface.fullscreen = fullscreen;
    g_surface.format = f;
    g_surface.bytes_per_pixel = std::max(1, PixelTraits(f).bytes);
    g_surface.pitch = width * g_surface.bytes_per_pixel;
    if (g_headless) {
        g_surface.pixels.assign(size_t(g_surface.pitch) * height, 0);
    } else {
        const Uint32 sdl_format = SdlFormatOf(f);
        if (w->renderer && sdl_format != SDL_PIXELFORMAT_UNKNOWN)
            g_surface.texture = SDL_CreateTexture(w->renderer, sdl_format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!g_surface.texture) {
            g_surface = surface_t{};
            *result_code = 0x887600E1u;  // "out of video memory"
            return 0;
        }
    }
    *format = f;
    return 1;
}

void SurfaceRelease()
{
    if (g_surface.texture && !X11DisplayGone()) SDL_DestroyTexture(g_surface.texture);
    if (g_surface.small_texture && !X11DisplayGone()) SDL_DestroyTexture(g_surface.small_texture);
    g_surface = surface_t{};
}

void* SurfaceLock(int* pitch)
{
    if (!g_surface.window || g_surface.locked) return nullptr;
    if (g_headless) {
        g_surface.locked = 1;
        *pitch = g_surface.pitch;
        return g_surface.pixels.data();
    }
    // A picture reduced for a small window is made from the whole back
    // buffer, which the texture's pixels cannot give back: keep it here.
    window_rec_t* w = FindWindow(g_surface.window);
    const SDL_Rect dst = w ? PresentRect(*w) : SDL_Rect{};
    g_surface.shrinking = g_surface.bytes_per_pixel != 3 && dst.w > 0 && dst.h > 0 &&
                          (dst.w < g_surface.width || dst.h < g_surface.height);
    if (g_surface.shrinking) {
        g_surface.full.resize(size_t(g_surface.pitch) * g_surface.height);
        g_surface.locked = 1;
        *pitch = g_surface.pitch;
        return g_surface.full.data();
    }
    void* pixels = nullptr;
    if (!g_surface.texture || SDL_LockTexture(g_surface.texture, nullptr, &pixels, pitch) != 0) return nullptr;
    g_surface.locked = 1;
    return pixels;
}

void SurfaceUnlock()
{
    if (!g_surface.locked) return;
    g_surface.locked = 0;
    if (g_surface.texture && !g_surface.shrinking) SDL_UnlockTexture(g_surface.texture);
}

int SurfaceRepeat(const uint32_t* frame)
{
    // A standing page or menu presents the same picture again and again;
    // the window already shows it, so only the refresh is waited for.
    window_rec_t* w = FindWindow(g_surface.window);
    if (g_headless || !w || !frame || g_surface.locked || w->repaint || w->lost || !w->renderer) return 0;
    const size_t frame_pixels = size_t(g_surface.width) * g_surface.height;
    if (g_surface.shown.size() != frame_pixels || std::memcmp(frame, g_surface.shown.data(), frame_pixels * 4) != 0)
        return 0;
    PaceAfterPresent(*w);
    return 1;
}

void SurfacePresent(const uint32_t* frame)
{
    window_rec_t* w = FindWindow(g_surface.window);
    if (!w || g_surface.locked) return;
    if (g_headless) {
        headless_frame_t& last = g_script.last_frame;
        last.width = g_surface.width;
        last.height = g_surface.height;
        last.format = g_surface.format;
        last.pitch = g_surface.pitch;
        last.screen = g_surface.pixels;
        if (frame)
            last.frame.assign(frame, frame + size_t(g_surface.width) * g_surface.height);
        else
            last.frame.clear();
        last.client_w = w->w;
        last.client_h = w->h;
        ++g_script.frame_count;
        return;
    }
    if (!w->renderer || !g_surface.texture || w->lost) return;
    const size_t frame_pixels = size_t(g_surface.width) * g_surface.height;
    if (frame)
        g_surface.shown.assign(frame, frame + frame_pixels);
    else
        g_surface.shown.clear();
    w->repaint = 0;
    const SDL_Rect dst = PresentRect(*w);
    SDL_Texture* shown = g_surface.texture;
    if (g_surface.shrinking && dst.w > 0 && dst.h > 0 && (dst.w < g_surface.width || dst.h < g_surface.height)) {
        if (!g_surface.small_texture || g_surface.small_w != dst.w || g_surface.small_h != dst.h) {
            if (g_surface.small_texture) SDL_DestroyTexture(g_surface.small_texture);
            g_surface.small_texture =
                SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
            g_surface.small_w = dst.w;
            g_surface.small_h = dst.h;
        }
        g_surface.small.resize(size_t(dst.w) * dst.h);
        if (g_surface.small_texture &&
            ShrinkPicture(g_surface.full.data(), g_surface.width, g_surface.height, g_surface.pitch, g_surface.format,
                          g_surface.small.data(), dst.w, dst.h)) {
            SDL_UpdateTexture(g_surface.small_texture, nullptr, g_surface.small.data(), dst.w * 4);
            shown = g_surface.small_texture;
        }
    } else if (g_surface.shrinking) {
        // The window grew back between lock and present.
        SDL_UpdateTexture(g_surface.texture, nullptr, g_surface.full.data(), g_surface.pitch);
    }
    SDL_RenderClear(w->renderer);
    SDL_RenderCopy(w->renderer, shown, nullptr, &dst);
    SDL_RenderPresent(w->renderer);
    PaceAfterPresent(*w);
}

// ---- headless script ------------------------------------------------------------

void HeadlessEnable() { g_headless_enabled = true; }

int HeadlessActive() { return HeadlessWanted() ? 1 : 0; }

void HeadlessReset()
{
    if (g_init_result >= 0 && g_headless) {
        for (auto& w : g_windows) w = window_rec_t{};
        g_surface = surface_t{};
        g_init_result = -1;
    }
    g_queue_count = 0;
    g_queue_head = 0;
    g_app_active = false;
    g_script = headless_state_t{};
}

void HeadlessSetDesktop(int width, int height, pixel_format_t format, int fullscreen_555)
{
    g_script.desktop_w = width;
    g_script.desktop_h = height;
    g_script.desktop_format = format;
    g_script.fullscreen_555 = fullscreen_555;
}

void HeadlessPushKey(int vk, int shift) { HeadlessPushMsg(MSG_KEYDOWN, vk, shift ? 1 : 0); }
void HeadlessPushMouseMove(int x, int y, int left_down)
{
    HeadlessPushMsg(MSG_MOUSEMOVE, left_down ? 1 : 0, x & 0xFFFF, y & 0xFFFF);
}
void HeadlessPushClick(int x, int y) { HeadlessPushMsg(MSG_LBUTTONDOWN, 1, x & 0xFFFF, y & 0xFFFF); }
void HeadlessPushButtonUp(int x, int y) { HeadlessPushMsg(MSG_LBUTTONUP, 0, x & 0xFFFF, y & 0xFFFF); }
void HeadlessPushClose() { HeadlessPushMsg(MSG_CLOSE); }
void HeadlessPushExpose() { HeadlessPushMsg(MSG_PAINT); }
void HeadlessPushResize(int w, int h) { HeadlessPushMsg(MSG_SIZE, 0, w, h); }
void HeadlessPushActivate() { HeadlessPushMsg(MSG_ACTIVATEAPP, 1); }
void HeadlessSetActivateOnShow(int on) { g_script.activate_on_show = on; }

void HeadlessDestroyFromOutside()
{
    if (window_rec_t* w = TopWindow()) w->gone = 1;
}

void HeadlessLoseDisplay() { g_script.display_lost = 1; }

void HeadlessSetFrameHook(std::function<void(int frame_index)> hook) { g_script.frame_hook = std::move(hook); }

void HeadlessSetIdleHook(std::function<void()> hook) { g_script.idle_hook = std::move(hook); }

int HeadlessFrameCount() { return g_script.frame_count; }
int HeadlessPresentCalls() { return g_script.present_calls; }

void HeadlessAfterPresentFrame()
{
    if (!g_headless) return;
    const int index = g_script.present_calls++;
    if (g_script.frame_hook) {
        auto hook = g_script.frame_hook;  // the hook may replace itself
        hook(index);
    }
}

const headless_frame_t& HeadlessLastFrame() { return g_script.last_frame; }

headless_picture_t HeadlessWindowPicture()
{
    headless_picture_t pic;
    window_rec_t* top = nullptr;
    for (auto& w : g_windows)
        if (w.id && !w.picture.empty() && (!top || w.order > top->order)) top = &w;
    if (top) {
        pic.width = top->picture_w;
        pic.height = top->picture_h;
        pic.pixels = top->picture;
    }
    return pic;
}

void HeadlessSetLocalTime(int hour, int minute, int second)
{
    g_script.hour = hour;
    g_script.minute = minute;
    g_script.second = second;
}

const std::vector<std::string>& HeadlessShellOpens() { return g_script.shell_opens; }

void HeadlessSetMessageBoxAnswer(int answer) { g_script.msgbox_answer = answer; }

const std::vector<headless_msgbox_t>& HeadlessMessageBoxes() { return g_script.msgboxes; }
