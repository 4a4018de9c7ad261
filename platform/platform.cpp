// The window system's one interface (platform/window.h): the window table,
// the message queue, dispatching and the back buffer's bookkeeping, shared by
// every backend. What differs goes through the backend PlatformInit starts:
// the system's (the SDL desktop, window_sdl.cpp, or the browser's page,
// window_web.cpp) or the scripted headless one (window_headless.cpp). Also the
// portable services of platform/platform.h.
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/headless.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {
// The backend of the system the program runs on.
#if defined(__EMSCRIPTEN__)
const window_backend_t* const system_backend = &web_backend;
#else
const window_backend_t* const system_backend = &sdl_backend;
#endif
}  // namespace

const window_backend_t* platform_backend = system_backend;
int platform_init_result = -1;
std::array<window_rec_t, MAX_WINDOWS> platform_windows;
surface_t platform_surface;
bool platform_app_active = false;
int platform_capture_window = 0;

namespace {

constexpr int QUEUE_SIZE = 256;
constexpr int START_RETRY_PAUSE_MS = 250;  // before the second try of a start that failed

std::string start_problem;  // PlatformInitProblem

std::array<msg_t, QUEUE_SIZE> queue;
int queue_head = 0, queue_count = 0;
int next_id = 1;
uint64_t next_order = 1;

const window_backend_t& Backend() { return *platform_backend; }

// Empty polls since the last present or the last message taken from the
// queue. A loop that polls again and again without presenting waits for a
// refresh before each further poll; the first poll after a present, or after
// a message it took, does not wait, so a key is acted on at once.
int idle_polls = 0;

// A window destroyed from outside, or every window when the connection to
// the display broke, is closed as its close box would: its owner then shuts
// down in its own order, and the window is destroyed even if the owner
// would keep it.
void CloseLostWindows()
{
    if (platform_init_result != 1) return;
    const int display_gone = PlatformDisplayLost();
    for (auto& w : platform_windows) {
        if (!w.id || w.lost) continue;
        w.gone = w.gone || Backend().take_window_gone(w);
        if (display_gone || w.gone) {
            w.lost = 1;
            Post(w.id, MSG_CLOSE);
        }
    }
}

// An end asked for from outside closes every window once, as its close box
// would; each owner then ends in its own order.
void CloseOnEndRequest()
{
    if (!PlatformEndRequested()) return;
    for (auto& w : platform_windows)
        if (w.id && !w.end_asked) {
            w.end_asked = 1;
            Post(w.id, MSG_CLOSE);
        }
}

window_rec_t* FreeSlot()
{
    for (auto& slot : platform_windows)
        if (!slot.id) return &slot;
    return nullptr;
}

// The record of a new window: its client area centred on the desktop unless
// placed, or the whole desktop for a full-screen one.
void FillRecord(window_rec_t& w, const window_desc_t& desc)
{
    w = window_rec_t{};
    w.title = desc.title ? desc.title : "";
    w.style = desc.style;
    w.proc = desc.proc;
    w.w = desc.client_w;
    w.h = desc.client_h;
    int dw, dh;
    PlatformDesktopSize(&dw, &dh);
    if (desc.style == WINDOW_FULLSCREEN) {
        w.x = w.y = 0;
        w.w = dw;
        w.h = dh;
    } else {
        w.x = desc.x >= 0 ? desc.x : dw / 2 - desc.client_w / 2;
        w.y = desc.y >= 0 ? desc.y : dh / 2 - desc.client_h / 2;
    }
}

}  // namespace

// ---- shared with the backends ---------------------------------------------------

window_rec_t* FindWindow(int id)
{
    if (id <= 0) return nullptr;
    for (auto& w : platform_windows)
        if (w.id == id) return &w;
    return nullptr;
}

window_rec_t* TopWindow()
{
    window_rec_t* top = nullptr;
    for (auto& w : platform_windows)
        if (w.id && (!top || w.order > top->order)) top = &w;
    return top;
}

int WindowSlot(const window_rec_t& w) { return int(&w - platform_windows.data()); }

void Post(int window, msg_kind_t kind, int wparam, int x, int y)
{
    if (queue_count == QUEUE_SIZE) return;
    queue[(queue_head + queue_count) % QUEUE_SIZE] = msg_t{window, kind, wparam, x, y};
    ++queue_count;
}

void ClearQueue()
{
    queue_count = 0;
    queue_head = 0;
}

client_rect_t PresentRect(const window_rec_t& w)
{
    client_rect_t r{0, 0, w.w, w.h};
    const surface_t& s = platform_surface;
    if (s.window == w.id && s.width > 0 && s.height > 0) {
        const int64_t sw = s.width, sh = s.height;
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

void PictureClientPoint(const window_rec_t& w, int x, int y, int* cx, int* cy)
{
    if (platform_surface.window == w.id) {
        const client_rect_t r = PresentRect(w);
        x = std::clamp(x - r.x, 0, r.w > 0 ? r.w - 1 : 0);
        y = std::clamp(y - r.y, 0, r.h > 0 ? r.h - 1 : 0);
    }
    *cx = x & 0xFFFF;
    *cy = y & 0xFFFF;
}

// ---- services ---------------------------------------------------------------

namespace {

// Characters of UTF-8 text: the bytes that do not continue a sequence.
size_t Chars(std::string_view s)
{
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The bytes of the first `chars` characters of s.
size_t BytesOfChars(std::string_view s, size_t chars)
{
    size_t i = 0;
    for (size_t n = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars) break;
    return i;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolutePath(std::string_view w)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return IsSeparator(w[0]) || (w.size() > 1 && w[0] == '~' && IsSeparator(w[1])) ||
           (w.size() > 2 && letter(w[0]) && w[1] == ':' && IsSeparator(w[2]));
}

// One line of a box, broken into lines of at most MB_LINE_MAX characters.
void WrapLine(std::string_view line, std::string* out)
{
    constexpr size_t MAX = MB_LINE_MAX;
    if (Chars(line) <= MAX) {
        out->append(line);
        return;
    }
    std::string current;
    bool first = true;
    const auto end_line = [&] {
        if (current.empty()) return;
        if (!first) *out += '\n';
        *out += current;
        current.clear();
        first = false;
    };
    const auto place = [&](std::string_view unit) {
        if (!current.empty() && Chars(current) + 1 + Chars(unit) > MAX) end_line();
        if (!current.empty()) current += ' ';
        current += unit;
    };
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const size_t blank = std::min(line.find(' ', at), line.size());
        std::string_view unit = line.substr(at, blank - at);
        at = blank;
        if (IsAbsolutePath(unit)) {
            // A folder's name may hold blanks: the path and what follows it
            // are one unit.
            unit = line.substr(unit.data() - line.data());
            while (unit.back() == ' ') unit.remove_suffix(1);
            at = line.size();
        }
        // Longer than a line: lines of their own, each ending after a
        // separator where one lies within it, else at its last blank, else
        // after MAX characters.
        while (Chars(unit) > MAX) {
            end_line();
            const std::string_view head = unit.substr(0, BytesOfChars(unit, MAX));
            size_t cut = head.find_last_of("/\\") + 1;
            if (cut <= 1) cut = head.rfind(' ') + 1;
            if (cut <= 1) cut = head.size();
            current = unit.substr(0, cut);
            while (current.back() == ' ') current.pop_back();
            end_line();
            unit.remove_prefix(cut);
            while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
        }
        if (!unit.empty()) place(unit);
    }
    end_line();
}

}  // namespace

std::string PlatformBoxText(const std::string& text)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        WrapLine(std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at), &out);
        if (end == std::string::npos) break;
        out += '\n';
        at = end + 1;
    }
    return out;
}

uint32_t PlatformMillis()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

#if !defined(__EMSCRIPTEN__)
// The browser's own are in os_web.cpp: there a sleep must return to the page.
void PlatformSleep(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlatformAwaitGesture(const char*) {}

void PlatformRequestFullScreen() {}

std::string PlatformPageParameter(const char*) { return {}; }
#endif

// ---- window system ------------------------------------------------------------

int PlatformInit()
{
    if (platform_init_result >= 0) return platform_init_result;
    platform_backend = HeadlessActive() ? &headless_backend : system_backend;
    start_problem.clear();
    platform_init_result = Backend().start();
    if (platform_init_result != 1) {
        PlatformSleep(START_RETRY_PAUSE_MS);
        start_problem.clear();
        platform_init_result = Backend().start();
    }
    return platform_init_result;
}

const char* PlatformInitProblem() { return start_problem.c_str(); }

void PlatformNoteStartProblem(const std::string& why) { start_problem = why; }

void PlatformQuit()
{
    for (auto& w : platform_windows)
        if (w.id) WindowDestroy(w.id);
    SurfaceRelease();
    if (platform_init_result == 1) Backend().stop();
    platform_init_result = -1;
    queue_count = 0;
}

int PlatformDisplayLost() { return Backend().display_lost(); }

int PlatformWindowManager() { return PlatformInit() == 1 ? Backend().window_manager() : 0; }

void PlatformDesktopSize(int* width, int* height) { Backend().desktop_size(width, height); }

int WindowCreate(const window_desc_t& desc)
{
    if (PlatformInit() != 1) return 0;
    window_rec_t* w = FreeSlot();
    if (!w || desc.client_w <= 0 || desc.client_h <= 0) return 0;
    FillRecord(*w, desc);
    if (!Backend().create_window(*w, desc)) {
        *w = window_rec_t{};
        return 0;
    }
    w->id = next_id++;
    w->order = next_order++;
    return w->id;
}

void WindowShow(int window)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return;
    w->shown = 1;
    Backend().show_window(*w);
    // The new foreground window activates the application; a desktop without
    // a window manager never says so, so it is sent here.
    if (Backend().activates_on_show()) {
        platform_app_active = true;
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
    if (platform_surface.window == window) SurfaceRelease();
    if (platform_capture_window == window) WindowCaptureMouse(window, 0);
    Backend().destroy_window(*w);
    *w = window_rec_t{};
    if (!TopWindow()) {
        platform_app_active = false;
        Backend().no_windows_left();
    }
}

int WindowAlive(int window) { return FindWindow(window) ? 1 : 0; }

void WindowMove(int window, int x, int y)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return;
    w->x = x;
    w->y = y;
    Backend().move_window(*w);
}

int WindowClientRect(int window, int* left, int* top, int* right, int* bottom)
{
    window_rec_t* w = FindWindow(window);
    if (!w) return 0;
    Backend().refresh_geometry(*w);
    const client_rect_t r = PresentRect(*w);
    *left = w->x + r.x;
    *top = w->y + r.y;
    *right = *left + r.w;
    *bottom = *top + r.h;
    return 1;
}

void WindowCaptureMouse(int window, int on)
{
    if (on && !FindWindow(window)) return;
    if (!on && platform_capture_window != window) return;
    platform_capture_window = on ? window : 0;
    Backend().capture_mouse(on);
}

void PointerPosition(int* x, int* y) { Backend().pointer_position(x, y); }

void WindowSetPicture(int window, const uint32_t* pixels, int width, int height)
{
    window_rec_t* w = FindWindow(window);
    if (!w || !pixels || width <= 0 || height <= 0) return;
    w->picture.assign(pixels, pixels + size_t(width) * height);
    w->picture_w = width;
    w->picture_h = height;
    if (w->shown) Backend().draw_picture(*w);
}

// ---- messages -------------------------------------------------------------------

int MessagePeek()
{
    Backend().pump();
    CloseLostWindows();
    CloseOnEndRequest();
    if (queue_count == 0) {
        Backend().idle();
        if (queue_count == 0 && idle_polls++ > 0) {
            Backend().wait_refresh();
            Backend().pump();
            CloseLostWindows();
            CloseOnEndRequest();
        }
    }
    return queue_count > 0 ? 1 : 0;
}

int MessageGet(msg_t* msg)
{
    Backend().pump();
    CloseLostWindows();
    CloseOnEndRequest();
    if (queue_count == 0) return 0;
    *msg = queue[queue_head];
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    --queue_count;
    idle_polls = 0;
    Backend().deliver(*msg);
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
        Backend().draw_picture(*w);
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
    const pixel_format_t f = Backend().surface_format(*w, width, height, fullscreen, bits);
    surface_t& s = platform_surface;
    s = surface_t{};
    s.window = window;
    s.width = width;
    s.height = height;
    s.fullscreen = fullscreen;
    s.format = f;
    s.bytes_per_pixel = std::max(1, PixelTraits(f).bytes);
    s.pitch = width * s.bytes_per_pixel;
    if (!Backend().create_surface(*w)) {
        s = surface_t{};
        *result_code = 0x887600E1u;  // "out of video memory"
        return 0;
    }
    *format = f;
    return 1;
}

void SurfaceRelease()
{
    Backend().release_surface();
    platform_surface = surface_t{};
}

void* SurfaceLock(int* pitch)
{
    if (!platform_surface.window || platform_surface.locked) return nullptr;
    void* pixels = Backend().lock_surface(FindWindow(platform_surface.window), pitch);
    if (pixels) platform_surface.locked = 1;
    return pixels;
}

void SurfaceUnlock()
{
    if (!platform_surface.locked) return;
    platform_surface.locked = 0;
    Backend().unlock_surface();
}

int SurfaceRepeat(const uint32_t* frame)
{
    window_rec_t* w = FindWindow(platform_surface.window);
    if (!w || !frame || platform_surface.locked) return 0;
    if (!Backend().repeat_surface(*w, frame)) return 0;
    idle_polls = 0;
    return 1;
}

void SurfacePresent(const uint32_t* frame)
{
    window_rec_t* w = FindWindow(platform_surface.window);
    if (!w || platform_surface.locked) return;
    Backend().present_surface(*w, frame);
    idle_polls = 0;
}
