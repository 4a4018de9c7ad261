// The desktop backend itself, on SDL's dummy video driver: windows, the back
// buffer and SDL events turned into messages.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "tests/portable.h"

namespace {

class SdlBackend : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own; this one leaves the
        // headless backend off and asks for the dummy driver by name.
        unsetenv("VUSK_HEADLESS");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_FALSE(HeadlessActive());
        ASSERT_EQ(PlatformInit(), 1);
    }
    void TearDown() override { PlatformQuit(); }
};

int last_kind = 0;
int Proc(int, const msg_t& msg)
{
    last_kind = msg.kind;
    return 0;
}

TEST_F(SdlBackend, WindowSurfaceAndEvents)
{
    window_desc_t desc;
    desc.title = "Vusk";
    desc.client_w = 64;
    desc.client_h = 48;
    desc.proc = Proc;
    const uint32_t icon[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    desc.icon = icon;
    desc.icon_w = desc.icon_h = 2;
    const int w = WindowCreate(desc);
    ASSERT_GT(w, 0);
    WindowShow(w);
    EXPECT_EQ(last_kind, MSG_ACTIVATEAPP);

    pixel_format_t format = pixel_format_t::Unknown;
    uint32_t code = 0;
    ASSERT_EQ(SurfaceCreate(w, 64, 48, 0, 32, &format, &code), 1) << SDL_GetError();
    EXPECT_NE(format, pixel_format_t::Unknown);  // the desktop's size, whatever its layout
    int pitch = 0;
    auto* pixels = static_cast<uint8_t*>(SurfaceLock(&pitch));
    ASSERT_NE(pixels, nullptr);
    EXPECT_GE(pitch, 64 * 2);
    std::memset(pixels, 0x7F, size_t(pitch) * 48);
    EXPECT_EQ(SurfaceLock(&pitch), nullptr);  // already locked
    SurfaceUnlock();
    SurfacePresent(nullptr);

    // SDL events arrive as the messages the window procedures know.
    SDL_Window* sdl = SDL_GetWindowFromID(1);
    ASSERT_NE(sdl, nullptr);
    const Uint32 id = SDL_GetWindowID(sdl);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_F9;
    SDL_PushEvent(&e);
    e.key.keysym.sym = SDLK_F4;
    e.key.keysym.mod = KMOD_LALT;  // Alt+F4 closes, it is no key
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 5;
    e.motion.y = 6;
    SDL_PushEvent(&e);

    struct expected_t {
        msg_kind_t kind;
        int wparam, x, y;
    };
    const expected_t expected[] = {
        {MSG_KEYDOWN, 120, 0, 0},
        {MSG_CLOSE, 0, 0, 0},
        {MSG_LBUTTONDOWN, 1, 10, 20},
        {MSG_MOUSEMOVE, 0, 5, 6},
    };
    size_t seen = 0;
    msg_t msg;
    while (MessageGet(&msg)) {
        if (msg.kind == MSG_MOVE || msg.kind == MSG_SIZE || msg.kind == MSG_PAINT || msg.kind == MSG_ACTIVATEAPP)
            continue;  // what the driver says about the new window
        ASSERT_LT(seen, std::size(expected));
        EXPECT_EQ(msg.window, w);
        EXPECT_EQ(msg.kind, expected[seen].kind) << seen;
        EXPECT_EQ(msg.wparam, expected[seen].wparam) << seen;
        EXPECT_EQ(msg.x, expected[seen].x) << seen;
        EXPECT_EQ(msg.y, expected[seen].y) << seen;
        ++seen;
        if (msg.kind == MSG_CLOSE) {
            EXPECT_TRUE(WindowAlive(w));
        }
    }
    EXPECT_EQ(seen, std::size(expected));
    WindowDestroy(w);
    EXPECT_EQ(last_kind, MSG_DESTROY);
    EXPECT_FALSE(WindowAlive(w));
}

TEST_F(SdlBackend, FullScreenFormatFollowsTheBppAsked)
{
    window_desc_t desc;
    desc.style = WINDOW_FULLSCREEN;
    desc.client_w = 64;
    desc.client_h = 48;
    const int w = WindowCreate(desc);
    ASSERT_GT(w, 0);
    struct row_t {
        int bits;
        pixel_format_t expect;
    };
    const row_t rows[] = {
        {16, pixel_format_t::Rgb565},
        {15, pixel_format_t::Rgb555},
        {32, pixel_format_t::Xrgb8888},
    };
    for (const row_t& r : rows) {
        pixel_format_t format = pixel_format_t::Unknown;
        uint32_t code = 0;
        ASSERT_EQ(SurfaceCreate(w, 64, 48, 1, r.bits, &format, &code), 1) << r.bits;
        EXPECT_EQ(format, r.expect) << r.bits;
        int pitch = 0;
        ASSERT_NE(SurfaceLock(&pitch), nullptr);
        SurfaceUnlock();
        SurfacePresent(nullptr);
    }
    // 24 bits: a format the display has no conversion for, reported for the
    // display to reject; a depth of no format at all fails here.
    pixel_format_t format = pixel_format_t::Unknown;
    uint32_t code = 0;
    EXPECT_EQ(SurfaceCreate(w, 64, 48, 1, 24, &format, &code), 1);
    EXPECT_EQ(format, pixel_format_t::Rgb888);
    EXPECT_EQ(SurfaceCreate(w, 64, 48, 1, 8, &format, &code), 0);
    EXPECT_NE(code, 0u);
    WindowDestroy(w);
}

// Presents wait for the display's refresh, changed frame or not (a frame the
// window shows already is not presented again), and so does a loop that only
// polls for input. Only a lower bound is looked at: a busy
// machine makes it slower, never faster.
TEST_F(SdlBackend, PresentsAndIdlePollsArePacedToTheRefresh)
{
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    const int hz = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    window_desc_t desc;
    desc.client_w = 64;
    desc.client_h = 48;
    const int w = WindowCreate(desc);
    ASSERT_GT(w, 0);
    WindowShow(w);
    pixel_format_t format = pixel_format_t::Unknown;
    uint32_t code = 0;
    ASSERT_EQ(SurfaceCreate(w, 64, 48, 0, 32, &format, &code), 1);
    std::vector<uint32_t> frame(64 * 48, 0);
    constexpr int N = 10;
    const uint32_t start = PlatformMillis();
    for (int i = 0; i < N; ++i) {
        frame[0] = uint32_t(i / 2);  // every other frame the same as the last
        // The repeated frame only waits; a changed one must be presented.
        EXPECT_EQ(SurfaceRepeat(frame.data()), i % 2) << i;
        if (i % 2) continue;
        int pitch = 0;
        ASSERT_NE(SurfaceLock(&pitch), nullptr);
        SurfaceUnlock();
        SurfacePresent(frame.data());
    }
    const uint32_t presenting = PlatformMillis() - start;
    // A tenth of slack: a sleep may wake a little early where the timer is
    // coarse (under Wine); without pacing the loop takes next to nothing.
    EXPECT_GE(presenting, uint32_t((N - 1) * 1000 / hz * 9 / 10));
    // Exposed, the window must get the frame again, unchanged as it is.
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; id < 64 && !sdl; ++id)
        if (SDL_Window* s = SDL_GetWindowFromID(id)) {
            int sw = 0, sh = 0;
            SDL_GetWindowSize(s, &sw, &sh);
            sdl = sw == 64 && sh == 48 ? s : nullptr;
        }
    ASSERT_NE(sdl, nullptr);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl);
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
    msg_t msg;
    while (MessageGet(&msg))
        ;
    EXPECT_EQ(SurfaceRepeat(frame.data()), 0);
    const uint32_t polled = PlatformMillis();
    for (int i = 0; i < N + 1; ++i) MessagePeek();
    EXPECT_GE(PlatformMillis() - polled, uint32_t((N - 1) * 1000 / hz));
    WindowDestroy(w);
}

}  // namespace
