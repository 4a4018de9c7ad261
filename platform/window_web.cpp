// The window system's browser backend: the page's one canvas shows every
// window. The desktop is the page's viewport, in CSS pixels. While no frame is
// shown the canvas covers the page and the windows' pictures (the setup
// dialog, the loading window) are drawn at their places on it; the display
// window covers the whole viewport, and its frame goes onto a canvas of the
// frame's own size that the page places on the desktop's letterbox rectangle
// (PresentRect), scaled by the nearest pixel. Input comes from the page's
// event handlers straight into the queue; presents wait for the page's next
// frame, which gives the browser its turn.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/shrink.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

constexpr int VK_ESCAPE = 27;
constexpr int POLL_MS = 20;  // how often a wait for a gesture looks

int view_w = DEFAULT_DESKTOP_W, view_h = DEFAULT_DESKTOP_H;
int pointer_x = 0, pointer_y = 0;
// Clicks and keys (but Esc) so far: the gestures after which the page may
// start sound and full screen.
int gestures = 0;
bool redraw = false;  // the canvas shows something else than the windows

// The back buffer and what the page was given of it.
struct web_surface_t {
    std::vector<uint8_t> back;    // the back buffer, in its screen format
    std::vector<uint32_t> shown;  // the frame last put on the canvas
    std::vector<uint32_t> small;  // the picture reduced for a smaller rectangle
    std::vector<uint32_t> rgba;   // what the canvas gets: bytes R, G, B, A
};
web_surface_t web_surface;

constexpr double FRAME_MS = 1000.0 / 60;  // the refresh a standing page is held to
double next_due = 0;                      // when the next refresh is due, in page milliseconds
// A picture that stood this long is looked at again only this often, or at
// once on input: a page that stands costs the processor next to nothing.
constexpr double STANDING_MS = 500;
constexpr int STANDING_WAIT_MS = 100;
double last_change = 0;  // when the canvas last changed

// ---- the page ---------------------------------------------------------------

// clang-format off
EM_JS(void, ReadViewport, (int* width, int* height), {
    HEAP32[width >> 2] = Math.max(1, window.innerWidth | 0);
    HEAP32[height >> 2] = Math.max(1, window.innerHeight | 0);
});

// Puts `width` x `height` RGBA pixels on the canvas and places it at left,
// top, shown css_w x css_h CSS pixels. The canvas is resized only when its
// size changes (a resize clears it).
EM_JS(void, PutCanvas, (const void* rgba, int width, int height, int left, int top, int css_w, int css_h,
                        int hide_cursor), {
    const canvas = Module.canvas;
    if (!canvas) return;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const style = canvas.style;
    const place = { left: left + "px", top: top + "px", width: css_w + "px", height: css_h + "px" };
    style.position = "fixed";
    for (const key in place) {
        if (style[key] !== place[key]) style[key] = place[key];
    }
    document.documentElement.style.cursor = hide_cursor ? "none" : "";
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
});

// Waits until the page has shown its next frame, so that what the canvas was
// given is on the screen, and the browser has had its turn. A page out of
// sight shows no frames: a timer ends the wait then.
EM_ASYNC_JS(void, NextPageFrame, (), {
    await new Promise((done) => {
        const timer = setTimeout(done, 100);
        requestAnimationFrame(() => setTimeout(() => { clearTimeout(timer); done(); }, 0));
    });
});

// Waits `ms` milliseconds, or less when input arrives (WakeOnInput).
EM_ASYNC_JS(void, WaitForInput, (int ms), {
    await new Promise((done) => {
        const timer = setTimeout(done, ms);
        Module.vuskWake = () => { clearTimeout(timer); done(); };
    });
    Module.vuskWake = null;
});

EM_JS(void, WakeOnInput, (), {
    if (Module.vuskWake) Module.vuskWake();
});

// The whole page full screen; Esc then still reaches the program where the
// browser lets it (holding Esc leaves full screen).
EM_JS(void, AskFullScreen, (), {
    const page = document.documentElement;
    if (document.fullscreenElement || !page.requestFullscreen) return;
    page.requestFullscreen()
        .then(() => navigator.keyboard && navigator.keyboard.lock && navigator.keyboard.lock(["Escape"]))
        .catch((e) => console.warn("full screen refused: " + e.message));
});
// clang-format on

// ---- windows ----------------------------------------------------------------

// The display window covers the page, as a maximised window would.
bool CoversPage(const window_rec_t& w) { return w.style == WINDOW_OVERLAPPED || w.style == WINDOW_FULLSCREEN; }

void RefreshGeometry(window_rec_t& w)
{
    if (!CoversPage(w)) return;
    w.x = w.y = 0;
    w.w = view_w;
    w.h = view_h;
}

// The topmost shown window that holds desktop point x, y.
window_rec_t* WindowAt(int x, int y)
{
    window_rec_t* found = nullptr;
    for (auto& w : platform_windows) {
        if (!w.id || !w.shown || x < w.x || y < w.y || x >= w.x + w.w || y >= w.y + w.h) continue;
        if (!found || w.order > found->order) found = &w;
    }
    return found;
}

window_rec_t* TopShownWindow()
{
    window_rec_t* top = nullptr;
    for (auto& w : platform_windows)
        if (w.id && w.shown && (!top || w.order > top->order)) top = &w;
    return top;
}

uint32_t Rgba(uint32_t xrgb)
{
    return 0xFF000000u | (xrgb & 0xFF00u) | ((xrgb >> 16) & 0xFFu) | ((xrgb & 0xFFu) << 16);
}

// The desktop: every shown window's picture at its place, in order, on a
// clear page.
void DrawDesktop()
{
    std::vector<uint32_t>& out = web_surface.rgba;
    out.assign(size_t(view_w) * view_h, 0);
    std::vector<const window_rec_t*> shown;
    for (const auto& w : platform_windows)
        if (w.id && w.shown && !w.picture.empty()) shown.push_back(&w);
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->order < b->order; });
    for (const window_rec_t* w : shown) {
        for (int y = std::max(0, -w->y); y < w->picture_h && w->y + y < view_h; ++y) {
            const uint32_t* row = w->picture.data() + size_t(y) * w->picture_w;
            uint32_t* to = out.data() + size_t(w->y + y) * view_w;
            for (int x = std::max(0, -w->x); x < w->picture_w && w->x + x < view_w; ++x) to[w->x + x] = Rgba(row[x]);
        }
    }
    PutCanvas(out.data(), view_w, view_h, 0, 0, view_w, view_h, 0);
}

// Converts the back buffer (its screen format) to the canvas's bytes; 16-bit
// channels widen as the desktop's do, their top bits repeated below.
void BackBufferToRgba(const uint8_t* back, int width, int height, int pitch, pixel_format_t format, uint32_t* out)
{
    const pixel_traits_t t = PixelTraits(format);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = back + size_t(y) * pitch;
        uint32_t* to = out + size_t(y) * width;
        if (t.bytes == 4) {
            const auto* p = reinterpret_cast<const uint32_t*>(row);
            for (int x = 0; x < width; ++x) to[x] = Rgba(p[x]);
            continue;
        }
        const auto* p = reinterpret_cast<const uint16_t*>(row);
        const int green_bits = t.green_mask == 0x07E0 ? 6 : 5;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = p[x];
            const uint32_t r5 = (v >> (5 + green_bits)) & 31, b5 = v & 31;
            const uint32_t g = (v >> 5) & ((1u << green_bits) - 1);
            const uint32_t r = (r5 << 3) | (r5 >> 2), b = (b5 << 3) | (b5 >> 2);
            const uint32_t g8 = green_bits == 6 ? (g << 2) | (g >> 4) : (g << 3) | (g >> 2);
            to[x] = 0xFF000000u | r | (g8 << 8) | (b << 16);
        }
    }
}

// The frame on the canvas: the back buffer as it stands, on the window's
// letterbox rectangle; reduced as the desktop reduces it when the rectangle
// is smaller than the frame.
void DrawFrame(window_rec_t& w)
{
    const surface_t& s = platform_surface;
    const client_rect_t dst = PresentRect(w);
    if (dst.w <= 0 || dst.h <= 0 || web_surface.back.empty()) return;
    const bool hide_cursor = w.style == WINDOW_FULLSCREEN;
    if (dst.w < s.width || dst.h < s.height) {
        web_surface.small.resize(size_t(dst.w) * dst.h);
        if (ShrinkPicture(web_surface.back.data(), s.width, s.height, s.pitch, s.format, web_surface.small.data(),
                          dst.w, dst.h)) {
            web_surface.rgba.resize(web_surface.small.size());
            for (size_t i = 0; i < web_surface.small.size(); ++i) web_surface.rgba[i] = Rgba(web_surface.small[i]);
            PutCanvas(web_surface.rgba.data(), dst.w, dst.h, w.x + dst.x, w.y + dst.y, dst.w, dst.h, hide_cursor);
            return;
        }
    }
    web_surface.rgba.resize(size_t(s.width) * s.height);
    BackBufferToRgba(web_surface.back.data(), s.width, s.height, s.pitch, s.format, web_surface.rgba.data());
    PutCanvas(web_surface.rgba.data(), s.width, s.height, w.x + dst.x, w.y + dst.y, dst.w, dst.h, hide_cursor);
}

// Shows what the windows hold now: the frame of the display window when it
// is on top and has presented one, else the desktop.
void Redraw()
{
    redraw = false;
    last_change = emscripten_get_now();
    window_rec_t* top = TopShownWindow();
    if (top && top->id == platform_surface.window && !web_surface.shown.empty())
        DrawFrame(*top);
    else
        DrawDesktop();
}

int NewWindow(window_rec_t& w, const window_desc_t& desc)
{
    RefreshGeometry(w);
    if (desc.style == WINDOW_FULLSCREEN) AskFullScreen();
    return 1;
}

void ShowWindowRec(window_rec_t& w)
{
    RefreshGeometry(w);
    redraw = true;
}

void DestroyWindowRec(window_rec_t&) { redraw = true; }

void MoveWindowRec(window_rec_t& w)
{
    RefreshGeometry(w);
    redraw = true;
}

void DrawPicture(window_rec_t& w)
{
    if (w.shown) redraw = true;
}

// ---- input ------------------------------------------------------------------

// The Windows virtual-key code of a page's key code: the same numbers for
// nearly every key; a few punctuation keys differ between browsers.
int VirtualKeyFromPage(unsigned long code)
{
    switch (code) {
    case 59:  // ';' in some browsers
        return 186;
    case 61:  // '='
        return 187;
    case 173:  // '-'
        return 189;
    default:
        return code > 0 && code < 256 ? int(code) : 0;
    }
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*)
{
    // The browser's own keys stay the browser's: its shortcuts, reloading,
    // its full screen, its tools.
    if (e->altKey || e->ctrlKey || e->metaKey) return EM_FALSE;
    const int vk = VirtualKeyFromPage(e->keyCode);
    if (vk != VK_ESCAPE) ++gestures;
    window_rec_t* w = TopWindow();
    if (vk && w) Post(w->id, MSG_KEYDOWN, vk, e->shiftKey ? 1 : 0);
    WakeOnInput();
    constexpr int VK_F5 = 116, VK_F11 = 122, VK_F12 = 123;
    return vk == VK_F5 || vk == VK_F11 || vk == VK_F12 ? EM_FALSE : EM_TRUE;
}

// A mouse message for the window under the pointer (or the one that captured
// the mouse), in its client pixels.
EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*)
{
    pointer_x = int(e->clientX);
    pointer_y = int(e->clientY);
    const bool moved = type == EMSCRIPTEN_EVENT_MOUSEMOVE;
    if (!moved && e->button != 0) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) ++gestures;
    window_rec_t* w = FindWindow(platform_capture_window);
    if (!w) w = WindowAt(pointer_x, pointer_y);
    if (!w) return EM_FALSE;
    int x, y;
    PictureClientPoint(*w, pointer_x - w->x, pointer_y - w->y, &x, &y);
    if (moved)
        Post(w->id, MSG_MOUSEMOVE, (e->buttons & 1) ? 1 : 0, x, y);
    else if (type == EMSCRIPTEN_EVENT_MOUSEDOWN)
        Post(w->id, MSG_LBUTTONDOWN, 1, x, y);
    else
        Post(w->id, MSG_LBUTTONUP, 0, x, y);
    WakeOnInput();
    return moved ? EM_FALSE : EM_TRUE;
}

// The page changed size (or went full screen, or left it): the display window
// follows, dialogs keep their place relative to the middle.
EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*)
{
    int w = view_w, h = view_h;
    ReadViewport(&w, &h);
    const int dx = (w - view_w) / 2, dy = (h - view_h) / 2;
    view_w = w;
    view_h = h;
    for (auto& win : platform_windows) {
        if (!win.id) continue;
        if (CoversPage(win)) {
            RefreshGeometry(win);
            win.repaint = 1;
            Post(win.id, MSG_SIZE, 0, win.w, win.h);
        } else {
            win.x += dx;
            win.y += dy;
            Post(win.id, MSG_MOVE);
        }
    }
    redraw = true;
    last_change = emscripten_get_now();
    WakeOnInput();
    return EM_FALSE;
}

// ---- pacing -----------------------------------------------------------------

// After a present the program waits for the page's next frame, which shows
// it, as a desktop waits for the display's refresh.
void PaceAfterPresent()
{
    NextPageFrame();
    last_change = next_due = emscripten_get_now() + FRAME_MS;
}

// Nothing new to show (a standing picture, a poll without input): a timer
// holds the program to the refresh rate, and the page, asked for no frames,
// stands still.
void WaitForRefresh()
{
    const double now = emscripten_get_now();
    if (now - last_change > STANDING_MS) {
        WaitForInput(STANDING_WAIT_MS);
        next_due = emscripten_get_now() + FRAME_MS;
        return;
    }
    if (next_due < now || next_due > now + FRAME_MS) next_due = now + FRAME_MS;
    emscripten_sleep(unsigned(next_due - now + 0.5));
    next_due += FRAME_MS;
}

// A poll that finds nothing shows what changed in the page meanwhile; the
// second one without a present in between waits (platform.cpp decides when).
void IdlePoll()
{
    if (platform_init_result == 1 && redraw) Redraw();
}

void WaitRefresh()
{
    if (platform_init_result == 1) WaitForRefresh();
}

// ---- the window system --------------------------------------------------------

int Start()
{
    ReadViewport(&view_w, &view_h);
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_TRUE, OnKeyDown);
    emscripten_set_mousedown_callback(page, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(page, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(page, nullptr, EM_TRUE, OnMouse);
    emscripten_set_resize_callback(page, nullptr, EM_FALSE, OnResize);
    return 1;
}

void Stop()
{
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_resize_callback(page, nullptr, EM_FALSE, nullptr);
}

void DesktopSize(int* width, int* height)
{
    *width = view_w;
    *height = view_h;
}

void PointerAt(int* x, int* y)
{
    *x = pointer_x;
    *y = pointer_y;
}

void Pump()
{
    if (redraw) Redraw();
}

// ---- the back buffer ------------------------------------------------------------

// A window takes the page's 32 bits; full screen the depth asked for, as a
// desktop's full-screen mode would.
pixel_format_t SurfaceFormat(window_rec_t&, int, int, int fullscreen, int bits)
{
    return fullscreen ? PixelFormatOfDepth(bits) : pixel_format_t::Xrgb8888;
}

int CreateSurface(window_rec_t&)
{
    const surface_t& s = platform_surface;
    if (s.format == pixel_format_t::Unknown) return 0;
    web_surface = web_surface_t{};
    web_surface.back.assign(size_t(s.pitch) * s.height, 0);
    return 1;
}

void ReleaseSurface()
{
    web_surface = web_surface_t{};
    redraw = true;
}

void* LockSurface(window_rec_t*, int* pitch)
{
    if (web_surface.back.empty()) return nullptr;
    *pitch = platform_surface.pitch;
    return web_surface.back.data();
}

int RepeatSurface(window_rec_t& w, const uint32_t* frame)
{
    // A standing page is not given to the canvas again: only the page's next
    // frame is waited for.
    if (w.repaint || w.lost || redraw) return 0;
    const size_t frame_pixels = size_t(platform_surface.width) * platform_surface.height;
    const std::vector<uint32_t>& shown = web_surface.shown;
    if (shown.size() != frame_pixels || std::memcmp(frame, shown.data(), frame_pixels * 4) != 0) return 0;
    WaitForRefresh();
    return 1;
}

void PresentSurface(window_rec_t& w, const uint32_t* frame)
{
    if (w.lost) return;
    const size_t frame_pixels = size_t(platform_surface.width) * platform_surface.height;
    if (frame)
        web_surface.shown.assign(frame, frame + frame_pixels);
    else
        web_surface.shown.assign(frame_pixels, 0);
    w.repaint = 0;
    Redraw();
    PaceAfterPresent();
}

}  // namespace

const window_backend_t web_backend = {
    Start,
    Stop,
    [] { return 0; },
    [] { return 0; },  // none: the dialog draws its own caption on the canvas
    DesktopSize,
    PointerAt,
    NewWindow,
    ShowWindowRec,
    [] { return 1; },
    DestroyWindowRec,
    [] { redraw = true; },
    MoveWindowRec,
    RefreshGeometry,
    [](int) {},
    DrawPicture,
    [](window_rec_t&) { return 0; },
    Pump,
    IdlePoll,
    WaitRefresh,
    [](msg_t&) {},
    SurfaceFormat,
    CreateSurface,
    ReleaseSurface,
    LockSurface,
    [] {},
    RepeatSurface,
    PresentSurface,
};

void PlatformRequestFullScreen()
{
    if (!HeadlessActive()) AskFullScreen();
}

void PlatformAwaitGesture(const char* text)
{
    if (HeadlessActive() || PlatformInit() != 1) return;
    // The text twice the dialogs' size, white on the page, in a window of its
    // own in the middle.
    const int scale = 2, margin = 8;
    const int text_w = FontTextWidth(text), w = (text_w + 2 * margin) * scale, h = (FONT_HEIGHT + 2 * margin) * scale;
    std::vector<uint32_t> small(size_t(text_w + 2 * margin) * (FONT_HEIGHT + 2 * margin), 0);
    FontDrawText(small.data(), text_w + 2 * margin, FONT_HEIGHT + 2 * margin, margin, margin, text, 0xFFFFFF);
    std::vector<uint32_t> picture(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture[size_t(y) * w + x] = small[size_t(y / scale) * (w / scale) + x / scale];
    window_desc_t desc;
    desc.style = WINDOW_CAPTIONLESS;
    desc.client_w = w;
    desc.client_h = h;
    const int prompt = WindowCreate(desc);
    if (!prompt) return;
    WindowSetPicture(prompt, picture.data(), w, h);
    WindowShow(prompt);
    // Whatever the gesture was, it is the prompt's: nothing passes on.
    const int before = gestures;
    while (gestures == before) {
        msg_t msg;
        while (MessageGet(&msg))
            if (msg.kind != MSG_QUIT) MessageDispatch(msg);
        if (redraw) Redraw();
        PlatformSleep(POLL_MS);
    }
    msg_t msg;
    while (MessageGet(&msg))
        if (msg.kind != MSG_QUIT) MessageDispatch(msg);
    WindowDestroy(prompt);
}
