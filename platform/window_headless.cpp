// The window system's headless backend: a scripted desktop for tests and the
// kit's proofs. Windows are records only, input comes from the script's
// queue, the back buffer is plain memory and every present is recorded.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

// Everything a test can set or read back. HeadlessReset assigns a fresh one, so a new field needs
// only its initialiser here to be cleared between runs.
struct script_t {
    int desktop_w = DEFAULT_DESKTOP_W, desktop_h = DEFAULT_DESKTOP_H, fullscreen_555 = 0;
    pixel_format_t desktop_format = pixel_format_t::Xrgb8888;
    int display_lost = 0;
    int window_manager = 0;
    // While set, a full-screen surface switches to a mode of its own size; otherwise the desktop's
    // mode stays.
    int frame_mode_offered = 0;
    int mode_w = 0, mode_h = 0;  // a full-screen window's mode; 0 = the desktop's
    int mode_window = 0;         // the window that set it
    int pointer_x = 0, pointer_y = 0;
    int activate_on_show = 1;
    std::function<void(int)> frame_hook;
    std::function<void()> idle_hook;
    // Counts HeadlessAfterPresentFrame calls and numbers them for the frame hook, while
    // frame_count counts the pictures PresentSurface recorded.
    int present_calls = 0;
    int frame_count = 0;
    // Raised by presents and by waits for the refresh alike.
    int refreshes = 0;
    headless_frame_t last_frame;
    int hour = 12, minute = 0, second = 0;
    std::vector<std::string> shell_opens;
    int msgbox_answer = MB_ANSWER_OK;
    int failing_starts = 0;  // starts still to fail, and why
    std::string start_problem;
    int start_attempts = 0;
    std::vector<headless_msgbox_t> msgboxes;
};

// Kept outside script_t, so HeadlessReset does not switch the backend off.
bool enabled = false;
script_t script;
std::vector<uint8_t> back_buffer;

// Tells only that this backend was chosen, not that its start succeeded.
bool Running() { return platform_backend == &headless_backend; }

// The target stays open until delivery, so a script can queue input before the window that
// receives it exists.
void PushMsg(msg_kind_t kind, int wparam = 0, int x = 0, int y = 0) { Post(TOP_WINDOW, kind, wparam, x, y); }

// Applies a queued script message to the window it reaches: resizes change
// the client area before the procedure hears of them.
void Deliver(msg_t& msg)
{
    // Messages the program posted to a window of its own pass unchanged.
    if (msg.window != TOP_WINDOW) return;
    window_rec_t* w = TopWindow();
    // With no live window left, the message goes out with handle 0.
    msg.window = w ? w->id : 0;
    if (w && msg.kind == MSG_SIZE) {
        w->w = msg.x;
        w->h = msg.y;
    }
    if (w && (msg.kind == MSG_MOUSEMOVE || msg.kind == MSG_LBUTTONDOWN || msg.kind == MSG_LBUTTONUP)) {
        // The cast brings back the sign that the 16-bit mask removed: x = -5 was queued as 65531
        // and is -5 again here, so a client area at 100 puts the pointer at 95.
        script.pointer_x = w->x + int16_t(msg.x);
        script.pointer_y = w->y + int16_t(msg.y);
        // Comes after the pointer update, because it overwrites msg.x and msg.y with picture
        // coordinates.
        PictureClientPoint(*w, int16_t(msg.x), int16_t(msg.y), &msg.x, &msg.y);
    }
}

void Idle()
{
    if (script.idle_hook) {
        auto hook = script.idle_hook;  // the hook may replace itself
        hook();
    }
}

void DesktopSize(int* width, int* height)
{
    *width = script.desktop_w;
    *height = script.desktop_h;
}

void PointerAt(int* x, int* y)
{
    *x = script.pointer_x;
    *y = script.pointer_y;
}

// A full-screen mode takes the format of the bits asked for; a 16-bit one
// reports 5-5-5 when the script says so.
pixel_format_t SurfaceFormat(window_rec_t& w, int width, int height, int fullscreen, int bits)
{
    // A windowed surface ignores bits and uses the desktop's format.
    if (!fullscreen) return script.desktop_format;
    if (script.frame_mode_offered) {
        script.mode_w = width;
        script.mode_h = height;
        // Remembered so that only this window's end gives the desktop's mode back.
        script.mode_window = w.id;
    }
    const pixel_format_t f = PixelFormatOfDepth(bits);
    return f == pixel_format_t::Rgb565 && script.fullscreen_555 ? pixel_format_t::Rgb555 : f;
}

int CreateSurface(window_rec_t&)
{
    // Widened to size_t before multiplying, so a large buffer does not overflow int. The buffer
    // starts zeroed, whatever an earlier surface left.
    back_buffer.assign(size_t(platform_surface.pitch) * platform_surface.height, 0);
    return 1;
}

// Gives the desktop's mode back when the window that changed it goes.
void DestroyWindow(window_rec_t& w)
{
    // While no mode is set, mode_window is 0, which no live window has as its id.
    if (w.id != script.mode_window) return;
    script.mode_w = script.mode_h = 0;
    script.mode_window = 0;
}

void* LockSurface(window_rec_t*, int* pitch)
{
    *pitch = platform_surface.pitch;
    // The pointer holds until the surface is released or created anew, since both change the
    // vector.
    return back_buffer.data();
}

void PresentSurface(window_rec_t& w, const uint32_t* frame)
{
    const surface_t& s = platform_surface;
    headless_frame_t& last = script.last_frame;
    last.width = s.width;
    last.height = s.height;
    last.format = s.format;
    last.pitch = s.pitch;
    // A copy, so the record keeps its picture while the program draws the next one.
    last.screen = back_buffer;
    // A present without a source frame leaves an empty vector, not the previous frame's pixels.
    if (frame)
        last.frame.assign(frame, frame + size_t(s.width) * s.height);
    else
        last.frame.clear();
    last.client_w = w.w;
    last.client_h = w.h;
    ++script.frame_count;
    ++script.refreshes;  // a present waits for the refresh
}

}  // namespace

// The initialisers are positional, so their order must follow window_backend_t; two swapped
// entries of the same type would still compile.
const window_backend_t headless_backend = {
    [] {
        ++script.start_attempts;
        // After HeadlessFailStarts(1, why) the first attempt fails and lowers the count to 0, and
        // the second succeeds. Both are counted as attempts.
        if (script.failing_starts == 0) return 1;
        --script.failing_starts;
        PlatformNoteStartProblem(script.start_problem);
        return 0;
    },
    [] {},
    [] { return script.display_lost; },
    [] { return script.window_manager; },
    DesktopSize,
    PointerAt,
    [](window_rec_t&, const window_desc_t&) { return 1; },
    [](window_rec_t&) {},
    [] { return script.activate_on_show; },
    DestroyWindow,
    [] {},
    [](window_rec_t&) {},
    [](window_rec_t&) {},
    [](int) {},
    [](window_rec_t&) {},
    [](window_rec_t&) { return 0; },
    [] {},
    Idle,
    [] { ++script.refreshes; },
    Deliver,
    SurfaceFormat,
    CreateSurface,
    [] { back_buffer.clear(); },
    LockSurface,
    [] {},
    [](window_rec_t&, const uint32_t*) { return 0; },  // every present is recorded
    PresentSurface,
};

// ---- the script -------------------------------------------------------------

void HeadlessEnable() { enabled = true; }

// HeadlessEnable wins over the environment, where only the exact value 1 counts.
int HeadlessActive()
{
    if (enabled) return 1;
    const char* env = std::getenv("VUSK_HEADLESS");
    return env && std::strcmp(env, "1") == 0 ? 1 : 0;
}

void HeadlessReset()
{
    // Touches the shared window table only when this backend was asked to start, successfully or
    // not. The records are wiped without MSG_DESTROY, and the result of -1 marks the window system
    // as not started.
    if (platform_init_result >= 0 && Running()) {
        for (auto& w : platform_windows) w = window_rec_t{};
        platform_surface = surface_t{};
        back_buffer.clear();
        platform_init_result = -1;
    }
    ClearQueue();
    platform_app_active = false;
    // Drops the hooks, the counters and the recorded frames and message boxes too.
    script = script_t{};
    PlatformEndSignalsReset();
}

void HeadlessOfferFrameMode(int on) { script.frame_mode_offered = on; }

void HeadlessSetWindowManager(int on) { script.window_manager = on; }

// mode_w decides for both numbers: with a 640x480 mode on a 1024x768 desktop this gives 640x480,
// and 1024x768 again once DestroyWindow has cleared the mode.
void HeadlessDisplayMode(int* width, int* height)
{
    *width = script.mode_w ? script.mode_w : script.desktop_w;
    *height = script.mode_w ? script.mode_h : script.desktop_h;
}

// A surface that already exists keeps its format; the new one counts when the next format is
// chosen.
void HeadlessSetDesktop(int width, int height, pixel_format_t format, int fullscreen_555)
{
    script.desktop_w = width;
    script.desktop_h = height;
    script.desktop_format = format;
    script.fullscreen_555 = fullscreen_555;
}

void HeadlessPushKey(int vk, int shift) { PushMsg(MSG_KEYDOWN, vk, shift ? 1 : 0); }
void HeadlessPushMouseMove(int x, int y, int left_down)
{
    // Messages carry unsigned 16-bit coordinates, so negative positions wrap here and Deliver
    // unwraps them.
    PushMsg(MSG_MOUSEMOVE, left_down ? 1 : 0, x & 0xFFFF, y & 0xFFFF);
}
void HeadlessPushClick(int x, int y) { PushMsg(MSG_LBUTTONDOWN, 1, x & 0xFFFF, y & 0xFFFF); }
void HeadlessPushButtonUp(int x, int y) { PushMsg(MSG_LBUTTONUP, 0, x & 0xFFFF, y & 0xFFFF); }
void HeadlessPushClose() { PushMsg(MSG_CLOSE); }
void HeadlessPushExpose() { PushMsg(MSG_PAINT); }
// The window's record keeps its old size until Deliver handles this message.
void HeadlessPushResize(int w, int h) { PushMsg(MSG_SIZE, 0, w, h); }
void HeadlessPushActivate() { PushMsg(MSG_ACTIVATEAPP, 1); }
void HeadlessSetActivateOnShow(int on) { script.activate_on_show = on; }

void HeadlessDestroyFromOutside()
{
    // Marks the record at once instead of queuing a message; without a live window nothing
    // happens.
    if (window_rec_t* w = TopWindow()) w->gone = 1;
}

void HeadlessLoseDisplay() { script.display_lost = 1; }

void HeadlessSetFrameHook(std::function<void(int frame_index)> hook) { script.frame_hook = std::move(hook); }

void HeadlessSetIdleHook(std::function<void()> hook) { script.idle_hook = std::move(hook); }

int HeadlessRefreshes() { return script.refreshes; }

int HeadlessFrameCount() { return script.frame_count; }
int HeadlessPresentCalls() { return script.present_calls; }

void HeadlessAfterPresentFrame()
{
    if (!Running()) return;
    // The first call has index 0. The counter has already moved on when the hook runs, so
    // HeadlessPresentCalls gives index + 1 inside it.
    const int index = script.present_calls++;
    if (script.frame_hook) {
        auto hook = script.frame_hook;  // the hook may replace itself
        hook(index);
    }
}

// Refers to the live record, which the next present overwrites; copy it to compare two frames.
const headless_frame_t& HeadlessLastFrame() { return script.last_frame; }

// Returns a copy of the picture of the newest window that has one, which need not be the topmost
// window. With no such window the result stays as default-constructed.
headless_picture_t HeadlessWindowPicture()
{
    headless_picture_t pic;
    window_rec_t* top = nullptr;
    for (auto& w : platform_windows)
        if (w.id && !w.picture.empty() && (!top || w.order > top->order)) top = &w;
    if (top) {
        pic.width = top->picture_w;
        pic.height = top->picture_h;
        pic.pixels = top->picture;
    }
    return pic;
}

// The scripted clock stands still at this time until the next call or HeadlessReset.
void HeadlessSetLocalTime(int hour, int minute, int second)
{
    script.hour = hour;
    script.minute = minute;
    script.second = second;
}

const std::vector<std::string>& HeadlessShellOpens() { return script.shell_opens; }

void HeadlessFailStarts(int count, const char* why)
{
    script.failing_starts = count;
    // A std::string cannot be built from null, so a missing reason becomes an empty one.
    script.start_problem = why ? why : "";
}

int HeadlessStartAttempts() { return script.start_attempts; }

void HeadlessSetMessageBoxAnswer(int answer) { script.msgbox_answer = answer; }

const std::vector<headless_msgbox_t>& HeadlessMessageBoxes() { return script.msgboxes; }

// ---- the services' script (platform/headless_hooks.h) ---------------------------

int HeadlessScriptMessageBox(const char* text, const char* title, int kind)
{
    // Recorded first, then answered at once with the scripted answer, so no test waits for a user.
    script.msgboxes.push_back({text, title, kind});
    return script.msgbox_answer;
}

void HeadlessScriptLocalTime(int* hour, int* minute, int* second)
{
    *hour = script.hour;
    *minute = script.minute;
    *second = script.second;
}

// Only notes the target for HeadlessShellOpens; nothing is opened.
void HeadlessScriptShellOpen(const char* target) { script.shell_opens.emplace_back(target); }
