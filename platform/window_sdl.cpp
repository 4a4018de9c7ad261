// The window system's desktop backend, over SDL2: windows with a renderer
// each, SDL events turned into the program's messages, the back buffer as a
// streaming texture, and presents paced to the display's refresh.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_hooks.h"
#include "platform/shrink.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/x11_guard.h"

namespace {

// What SDL adds to a window record (same slot).
struct sdl_window_t {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture_tex = nullptr;
    int picture_tex_w = 0, picture_tex_h = 0;
    int vsync = 0;          // the renderer says its presents wait for the display's refresh
    unsigned long xid = 0;  // the X window behind it, when SDL runs on X11
};

// What SDL adds to the back buffer.
struct sdl_surface_t {
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> shown;  // the frame last put on the window
    // A window smaller than the frame: the back buffer is kept here and
    // reduced into `small` for the window.
    int shrinking = 0;
    std::vector<uint8_t> full;
    std::vector<uint32_t> small;
    SDL_Texture* small_texture = nullptr;
    int small_w = 0, small_h = 0;
};

std::array<sdl_window_t, MAX_WINDOWS> sdl_windows;
sdl_surface_t sdl_surface;

sdl_window_t& Sdl(const window_rec_t& w) { return sdl_windows[size_t(WindowSlot(w))]; }

bool Running() { return platform_init_result == 1 && !X11DisplayGone(); }

SDL_Rect ToSdl(const client_rect_t& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// ---- pacing -----------------------------------------------------------------

// Presents are paced to the display's refresh: a renderer with vertical sync
// waits by itself; where it does not (a virtual display, a software
// renderer) the rest of the refresh interval is slept. A loop that polls for
// input without presenting anything is held the same way.
struct pacer_t {
    std::chrono::steady_clock::time_point next_due{};
    bool running = false;
    std::chrono::microseconds interval{16667};
};
pacer_t pacer;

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

// Called after every present: sleeps until one refresh interval has passed
// since the last one. When vertical sync already made the present wait, less
// than a couple of milliseconds remain and nothing is slept, so the two never
// add up to a missed refresh.
void PaceAfterPresent(const window_rec_t& w)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (!pacer.running || now > pacer.next_due + pacer.interval) {
        // The first present, or one that came more than a refresh late
        // (loading, a long frame): start a new cadence from here.
        pacer.interval = RefreshInterval(Sdl(w).window);
        pacer.next_due = now + pacer.interval;
        pacer.running = true;
        return;
    }
    const auto slack = Sdl(w).vsync ? std::chrono::milliseconds(2) : std::chrono::milliseconds(0);
    if (pacer.next_due - now > slack) std::this_thread::sleep_until(pacer.next_due);
    pacer.next_due += pacer.interval;
}

// ---- renderers --------------------------------------------------------------

// 1 when the accelerated renderer turned out to rasterise in software (a
// virtual display, a machine without a graphics driver); -1 until known.
int gl_in_software = -1;

#if defined(_WIN32) && !defined(_WIN64)
#define VUSK_GL_API __stdcall
#else
#define VUSK_GL_API
#endif

// Whether an OpenGL renderer's driver draws on the processor: then every
// present runs a rasteriser with its thread pool to copy one picture, many
// times the cost of blitting it straight into the window.
bool RendererInSoftware(SDL_Renderer* renderer)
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
SDL_Renderer* CreateRenderer(SDL_Window* window, int* vsync)
{
    SDL_Renderer* renderer = nullptr;
    if (gl_in_software != 1) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer && gl_in_software < 0) {
            gl_in_software = RendererInSoftware(renderer) ? 1 : 0;
            if (gl_in_software == 1) {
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

// ---- windows ----------------------------------------------------------------

void RefreshGeometry(window_rec_t& w)
{
    SDL_Window* window = Sdl(w).window;
    if (!window) return;
    SDL_GetWindowPosition(window, &w.x, &w.y);
    SDL_GetWindowSize(window, &w.w, &w.h);
}

void DrawPicture(window_rec_t& w)
{
    sdl_window_t& s = Sdl(w);
    if (!s.renderer || w.picture.empty() || w.lost) return;
    if (s.picture_tex && (s.picture_tex_w != w.picture_w || s.picture_tex_h != w.picture_h)) {
        SDL_DestroyTexture(s.picture_tex);
        s.picture_tex = nullptr;
    }
    if (!s.picture_tex) {
        s.picture_tex =
            SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w.picture_w, w.picture_h);
        if (!s.picture_tex) return;
        s.picture_tex_w = w.picture_w;
        s.picture_tex_h = w.picture_h;
    }
    SDL_UpdateTexture(s.picture_tex, nullptr, w.picture.data(), w.picture_w * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.picture_tex, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
}

void SetIcon(SDL_Window* window, const window_desc_t& desc)
{
    if (!desc.icon || desc.icon_w <= 0 || desc.icon_h <= 0) return;
    // SDL only reads the pixels (it copies them into the window's icon).
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(desc.icon), desc.icon_w, desc.icon_h,
                                                           32, desc.icon_w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

Uint32 WindowFlags(window_style_t style)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style == WINDOW_OVERLAPPED)
        flags |= SDL_WINDOW_RESIZABLE;
    else if (style == WINDOW_CAPTIONLESS)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (style == WINDOW_FULLSCREEN)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    return flags;
}

int NewWindow(window_rec_t& w, const window_desc_t& desc)
{
    sdl_window_t& s = Sdl(w);
    s = sdl_window_t{};
    s.window = SDL_CreateWindow(w.title.c_str(), w.x, w.y, w.w, w.h, WindowFlags(desc.style));
    if (!s.window) return 0;
    s.renderer = CreateRenderer(s.window, &s.vsync);
    if (s.renderer) SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    // Only now: a renderer may have made SDL replace the X window.
    s.xid = X11WindowId(s.window);
    X11TakeWindowGone(s.xid);  // a note about an earlier window of that id
    SetIcon(s.window, desc);
    if (desc.style == WINDOW_FULLSCREEN) SDL_ShowCursor(SDL_DISABLE);
    RefreshGeometry(w);
    return 1;
}

void ShowWindowRec(window_rec_t& w)
{
    const sdl_window_t& s = Sdl(w);
    // SDL waits for the window to be mapped, for ever if someone destroyed
    // it before it was ever shown: then it is closed as lost instead.
    if (s.window && s.xid && !X11WindowAlive(s.xid)) {
        w.gone = 1;
    } else if (s.window && !w.lost) {
        SDL_ShowWindow(s.window);
        SDL_RaiseWindow(s.window);
        RefreshGeometry(w);
        DrawPicture(w);
    }
}

void DestroyWindowRec(window_rec_t& w)
{
    sdl_window_t& s = Sdl(w);
    // Over a broken connection SDL would wait for ever for the server to
    // confirm; what it holds is given back when the process ends.
    if (!X11DisplayGone()) {
        if (s.picture_tex) SDL_DestroyTexture(s.picture_tex);
        if (s.renderer) SDL_DestroyRenderer(s.renderer);
        if (s.window) SDL_DestroyWindow(s.window);
    }
    s = sdl_window_t{};
}

void NoWindowsLeft()
{
    if (Running()) SDL_ShowCursor(SDL_ENABLE);
}

void MoveWindowRec(window_rec_t& w)
{
    if (!Sdl(w).window) return;
    SDL_SetWindowPosition(Sdl(w).window, w.x, w.y);
    RefreshGeometry(w);
}

void CaptureMouse(int on)
{
    if (Running()) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PointerAt(int* x, int* y)
{
    *x = *y = 0;
    if (!Running()) return;
    const window_rec_t* top = TopWindow();
    if (!top || !X11PointerPosition(Sdl(*top).xid, x, y)) SDL_GetGlobalMouseState(x, y);
}

int TakeWindowGone(window_rec_t& w) { return X11TakeWindowGone(Sdl(w).xid); }

// ---- events -----------------------------------------------------------------

window_rec_t* FindSdlWindow(Uint32 sdl_id)
{
    for (auto& w : platform_windows)
        if (w.id && Sdl(w).window && SDL_GetWindowID(Sdl(w).window) == sdl_id) return &w;
    return nullptr;
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    window_rec_t* w = FindSdlWindow(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_MOVED:
        RefreshGeometry(*w);
        Post(w->id, MSG_MOVE);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        RefreshGeometry(*w);
        w->repaint = 1;
        Post(w->id, MSG_SIZE, 0, w->w, w->h);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        w->repaint = 1;
        Post(w->id, MSG_PAINT);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!platform_app_active) {
            platform_app_active = true;
            Post(w->id, MSG_ACTIVATEAPP, 1);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Post(w->id, MSG_CLOSE);
        break;
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& e)
{
    window_rec_t* w = FindSdlWindow(e.windowID);
    if (!w) w = TopWindow();
    if (!w) return;
    if (e.keysym.mod & KMOD_ALT) {
        // System keys: only Alt+F4 means something (close the window).
        if (e.keysym.sym == SDLK_F4) Post(w->id, MSG_CLOSE);
        return;
    }
    const int vk = VirtualKeyFromSdl(e.keysym.sym);
    if (vk) Post(w->id, MSG_KEYDOWN, vk, (e.keysym.mod & KMOD_SHIFT) ? 1 : 0);
}

// The window a mouse event is for: the one under the pointer, else the one
// that captured the mouse.
window_rec_t* MouseWindow(Uint32 sdl_id)
{
    window_rec_t* w = FindSdlWindow(sdl_id);
    return w ? w : FindWindow(platform_capture_window);
}

void TranslateMotion(const SDL_MouseMotionEvent& e)
{
    window_rec_t* w = MouseWindow(e.windowID);
    if (!w) return;
    int x, y;
    PictureClientPoint(*w, e.x, e.y, &x, &y);
    Post(w->id, MSG_MOUSEMOVE, (e.state & SDL_BUTTON_LMASK) ? 1 : 0, x, y);
}

void TranslateButton(const SDL_MouseButtonEvent& e)
{
    if (e.button != SDL_BUTTON_LEFT) return;
    window_rec_t* w = MouseWindow(e.windowID);
    if (!w) return;
    int x, y;
    PictureClientPoint(*w, e.x, e.y, &x, &y);
    if (e.type == SDL_MOUSEBUTTONDOWN)
        Post(w->id, MSG_LBUTTONDOWN, 1, x, y);
    else
        Post(w->id, MSG_LBUTTONUP, 0, x, y);
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window);
        break;
    case SDL_SYSWMEVENT:
        X11GuardNote(e);
        break;
    case SDL_KEYDOWN:
        TranslateKey(e.key);
        break;
    case SDL_MOUSEMOTION:
        TranslateMotion(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(e.button);
        break;
    default:
        break;
    }
}

void Pump()
{
    // After the connection broke, Xlib has nothing more to say.
    if (!Running()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
}

// The caller spins waiting for input (platform.cpp decides when), so the rest
// of the refresh interval is slept. (Sleeping, not SDL's waiting for an
// event: that wakes itself through a message to one of our windows, which
// fails when the window was destroyed from outside.)
void WaitRefresh()
{
    if (platform_init_result != 1) return;
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (!pacer.running || now >= pacer.next_due) {
        pacer.next_due = now + pacer.interval;
        pacer.running = true;
    }
    std::this_thread::sleep_until(pacer.next_due);
    pacer.next_due += pacer.interval;
}

// ---- the window system --------------------------------------------------------

// Why SDL fell back to drawing nowhere: what each display that the
// environment names says when SDL is asked for its driver alone.
std::string NoDisplayReason(const std::string& fallback)
{
    static const struct {
        const char* driver;
        const char* variable;
    } displays[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};
    std::string why;
    for (const auto& d : displays) {
        const char* named = std::getenv(d.variable);
        if (!named || !*named) continue;
        SDL_ClearError();
        if (SDL_VideoInit(d.driver) == 0) {
            SDL_VideoQuit();  // there by now: the second try takes it
            continue;
        }
        why += std::string(why.empty() ? "" : "; ") + "SDL: " + SDL_GetError() + " (" + d.variable + "=" +
               std::string(named).substr(0, 64) + ")";
    }
    if (why.empty()) why = "neither DISPLAY nor WAYLAND_DISPLAY names one (SDL chose its '" + fallback + "' driver)";
    return why;
}

int Start()
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Ctrl+C and kill end the program as usual instead of becoming a quit
    // event that nobody asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    X11GuardBeforeVideo();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        PlatformNoteStartProblem(std::string("SDL: ") + SDL_GetError());
        return 0;
    }
    // Without a display SDL falls back to drawing nowhere; that counts as no
    // display unless such a driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool nowhere = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                                    std::strcmp(driver, "evdev") == 0);
    if (nowhere && !(asked && *asked)) {
        const std::string fallback = driver;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        PlatformNoteStartProblem(NoDisplayReason(fallback));
        return 0;
    }
    X11GuardAfterVideo();
    return 1;
}

void Stop()
{
    // A broken connection is not closed: the process is ending, and closing
    // it would only meet the break again.
    if (!X11DisplayGone()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int DisplayLost() { return X11DisplayGone(); }

void DesktopSize(int* width, int* height)
{
    *width = DEFAULT_DESKTOP_W;
    *height = DEFAULT_DESKTOP_H;
    if (platform_init_result != 1) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

// ---- the back buffer ------------------------------------------------------------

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
pixel_format_t BackBufferFormat(Uint32 desktop)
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

// A real mode of the frame's size where the display offers one; otherwise
// the desktop mode stays, the frame scaled up (PresentRect).
void SetFullScreenMode(window_rec_t& w, int width, int height)
{
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
            if (SDL_SetWindowDisplayMode(Sdl(w).window, &mode) == 0 &&
                SDL_SetWindowFullscreen(Sdl(w).window, SDL_WINDOW_FULLSCREEN) == 0)
                RefreshGeometry(w);
            return;
        }
    }
}

pixel_format_t SurfaceFormat(window_rec_t& w, int width, int height, int fullscreen, int bits)
{
    if (fullscreen) {
        SetFullScreenMode(w, width, height);
        return PixelFormatOfDepth(bits);
    }
    Uint32 desktop = SDL_GetWindowPixelFormat(Sdl(w).window);
    if (desktop == SDL_PIXELFORMAT_UNKNOWN) {
        SDL_DisplayMode mode;
        desktop = SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.format : Uint32(SDL_PIXELFORMAT_RGB888);
    }
    return BackBufferFormat(desktop);
}

int CreateSurface(window_rec_t& w)
{
    const surface_t& s = platform_surface;
    const Uint32 format = SdlFormatOf(s.format);
    SDL_Renderer* renderer = Sdl(w).renderer;
    if (renderer && format != SDL_PIXELFORMAT_UNKNOWN)
        sdl_surface.texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, s.width, s.height);
    return sdl_surface.texture ? 1 : 0;
}

void ReleaseSurface()
{
    if (sdl_surface.texture && !X11DisplayGone()) SDL_DestroyTexture(sdl_surface.texture);
    if (sdl_surface.small_texture && !X11DisplayGone()) SDL_DestroyTexture(sdl_surface.small_texture);
    sdl_surface = sdl_surface_t{};
}

// The picture is reduced for a window smaller than the frame.
bool Shrinks(const client_rect_t& dst)
{
    const surface_t& s = platform_surface;
    return dst.w > 0 && dst.h > 0 && (dst.w < s.width || dst.h < s.height);
}

void* LockSurface(window_rec_t* w, int* pitch)
{
    const surface_t& s = platform_surface;
    // A picture reduced for a small window is made from the whole back
    // buffer, which the texture's pixels cannot give back: keep it here.
    sdl_surface.shrinking = s.bytes_per_pixel != 3 && w && Shrinks(PresentRect(*w));
    if (sdl_surface.shrinking) {
        sdl_surface.full.resize(size_t(s.pitch) * s.height);
        *pitch = s.pitch;
        return sdl_surface.full.data();
    }
    void* pixels = nullptr;
    if (!sdl_surface.texture || SDL_LockTexture(sdl_surface.texture, nullptr, &pixels, pitch) != 0) return nullptr;
    return pixels;
}

void UnlockSurface()
{
    if (sdl_surface.texture && !sdl_surface.shrinking) SDL_UnlockTexture(sdl_surface.texture);
}

int RepeatSurface(window_rec_t& w, const uint32_t* frame)
{
    // A standing page or menu presents the same picture again and again;
    // the window already shows it, so only the refresh is waited for.
    if (w.repaint || w.lost || !Sdl(w).renderer) return 0;
    const size_t frame_pixels = size_t(platform_surface.width) * platform_surface.height;
    const std::vector<uint32_t>& shown = sdl_surface.shown;
    if (shown.size() != frame_pixels || std::memcmp(frame, shown.data(), frame_pixels * 4) != 0) return 0;
    PaceAfterPresent(w);
    return 1;
}

// The texture to show for a window of `dst`: the back buffer, or its
// reduction for a smaller window.
SDL_Texture* ShownTexture(SDL_Renderer* renderer, const client_rect_t& dst)
{
    const surface_t& s = platform_surface;
    sdl_surface_t& t = sdl_surface;
    if (!t.shrinking) return t.texture;
    if (!Shrinks(dst)) {
        // The window grew back between lock and present.
        SDL_UpdateTexture(t.texture, nullptr, t.full.data(), s.pitch);
        return t.texture;
    }
    if (!t.small_texture || t.small_w != dst.w || t.small_h != dst.h) {
        if (t.small_texture) SDL_DestroyTexture(t.small_texture);
        t.small_texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
        t.small_w = dst.w;
        t.small_h = dst.h;
    }
    t.small.resize(size_t(dst.w) * dst.h);
    if (!t.small_texture ||
        !ShrinkPicture(t.full.data(), s.width, s.height, s.pitch, s.format, t.small.data(), dst.w, dst.h))
        return t.texture;
    SDL_UpdateTexture(t.small_texture, nullptr, t.small.data(), dst.w * 4);
    return t.small_texture;
}

void PresentSurface(window_rec_t& w, const uint32_t* frame)
{
    SDL_Renderer* renderer = Sdl(w).renderer;
    if (!renderer || !sdl_surface.texture || w.lost) return;
    const size_t frame_pixels = size_t(platform_surface.width) * platform_surface.height;
    if (frame)
        sdl_surface.shown.assign(frame, frame + frame_pixels);
    else
        sdl_surface.shown.clear();
    w.repaint = 0;
    const client_rect_t dst = PresentRect(w);
    SDL_Texture* shown = ShownTexture(renderer, dst);
    const SDL_Rect rect = ToSdl(dst);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, shown, nullptr, &rect);
    SDL_RenderPresent(renderer);
    PaceAfterPresent(w);
}

}  // namespace

const window_backend_t sdl_backend = {
    .start = Start,
    .stop = Stop,
    .display_lost = DisplayLost,
    .window_manager = X11WindowManager,
    .desktop_size = DesktopSize,
    .pointer_position = PointerAt,
    .create_window = NewWindow,
    .show_window = ShowWindowRec,
    .activates_on_show = [] { return 1; },
    .destroy_window = DestroyWindowRec,
    .no_windows_left = NoWindowsLeft,
    .move_window = MoveWindowRec,
    .refresh_geometry = RefreshGeometry,
    .capture_mouse = CaptureMouse,
    .draw_picture = DrawPicture,
    .take_window_gone = TakeWindowGone,
    .pump = Pump,
    .idle = [] {},
    .wait_refresh = WaitRefresh,
    .deliver = [](msg_t&) {},
    .surface_format = SurfaceFormat,
    .create_surface = CreateSurface,
    .release_surface = ReleaseSurface,
    .lock_surface = LockSurface,
    .unlock_surface = UnlockSurface,
    .repeat_surface = RepeatSurface,
    .present_surface = PresentSurface,
};

int PlatformVideoStarted() { return platform_init_result == 1 && platform_backend == &sdl_backend ? 1 : 0; }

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
