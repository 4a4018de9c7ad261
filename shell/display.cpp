// The display window: presentation through a back buffer in the screen's
// format, and the window procedure that turns messages into input globals.
#include "shell/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/artwork.h"

int display_closed = 0;
int screen_bpp = 32;
int lastkey = 0;
int mouse_x = 0, mouse_y = 0, mouse_button = 0;
int click_x = -1, click_y = -1;

namespace {

int display_w = 0, display_h = 0;
int display_windowed = 0;
int window = 0;
int surface_open = 0;
int client_left = 0, client_top = 0, client_right = 0, client_bottom = 0;
const uint32_t* last_frame = nullptr;
int activated = 0;
int error_reported = 0;

const char* const VIDEOMODE_TEXT = "Videomode not supported!\nPlease switch to a 16 or 32 BPP mode.";

// One pixel to 5-6-5 (green's lowest bit left 0) or 5-5-5; low bits dropped.
template <int Bpp>
uint16_t ConvertOne(uint32_t p)
{
    if constexpr (Bpp == 16)
        return uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07C0) | ((p >> 3) & 0x001F));
    else
        return uint16_t(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
}

template <int Bpp>
void ConvertPlain(uint16_t* out, const uint32_t* source, int count)
{
    for (int i = 0; i < count; ++i) out[i] = ConvertOne<Bpp>(source[i]);
}

#if defined(__SSE2__)
// Eight pixels a step. The 32-bit results are packed to 16 bits with signed
// saturation, so they are moved into the signed range first and back after.
template <int Bpp>
void ConvertPacked(uint16_t* out, const uint32_t* source, int count)
{
    constexpr int R_SHIFT = Bpp == 16 ? 8 : 9, G_SHIFT = Bpp == 16 ? 5 : 6;
    const __m128i r_mask = _mm_set1_epi32(Bpp == 16 ? 0xF800 : 0x7C00);
    const __m128i g_mask = _mm_set1_epi32(Bpp == 16 ? 0x07C0 : 0x03E0);
    const __m128i b_mask = _mm_set1_epi32(0x001F);
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
    auto four = [&](__m128i p) {
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, R_SHIFT), r_mask),
                                                    _mm_and_si128(_mm_srli_epi32(p, G_SHIFT), g_mask)),
                                       _mm_and_si128(_mm_srli_epi32(p, 3), b_mask));
        return _mm_sub_epi32(v, bias32);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i lo = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
        const __m128i hi = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(lo, hi), bias16));
    }
    ConvertPlain<Bpp>(out + i, source + i, count - i);
}
#endif

template <int Bpp>
void Convert(void* destination, const uint32_t* source, int count)
{
    if constexpr (Bpp == 32) {
        std::memcpy(destination, source, size_t(count) * 4);
    } else {
#if defined(__SSE2__)
        ConvertPacked<Bpp>(static_cast<uint16_t*>(destination), source, count);
#else
        ConvertPlain<Bpp>(static_cast<uint16_t*>(destination), source, count);
#endif
    }
}

void ReadClientRect() { WindowClientRect(window, &client_left, &client_top, &client_right, &client_bottom); }

void InitFailed(uint32_t code)
{
    char text[64];
    std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08lx)\n", (unsigned long)code);
    PlatformMessageBox(text, "ERROR", MB_KIND_OK);
    CloseDisplay();
    WindowDestroy(window);
    window = 0;
}

}  // namespace

void ConvertPixelsTo(int bpp, void* destination, const uint32_t* source, int count)
{
    if (count <= 0) return;
    if (bpp == 32)
        Convert<32>(destination, source, count);
    else if (bpp == 16)
        Convert<16>(destination, source, count);
    else if (bpp == 15)
        Convert<15>(destination, source, count);
}

void ConvertPixelsPlain(int bpp, uint16_t* destination, const uint32_t* source, int count)
{
    if (count <= 0) return;
    if (bpp == 16)
        ConvertPlain<16>(destination, source, count);
    else if (bpp == 15)
        ConvertPlain<15>(destination, source, count);
}

void ConvertPixels(void* destination, const uint32_t* source, int count)
{
    ConvertPixelsTo(screen_bpp, destination, source, count);
}

int CheckPixelFormat(const pixel_format_t& format)
{
    if (format.bits == 15 || format.bits == 16) {
        screen_bpp = (format.red_mask == 0x7C00 && format.green_mask == 0x03E0 && format.blue_mask == 0x001F) ? 15 : 16;
        return 1;
    }
    if (format.bits == 32) {
        screen_bpp = 32;
        return 1;
    }
    PlatformMessageBox(VIDEOMODE_TEXT, "ERROR", MB_KIND_OK);
    return 0;
}

int InitDisplay(int width, int height, int bits_per_pixel, int windowed, const char* name)
{
    display_w = width;
    display_h = height;
    display_windowed = windowed;
    screen_bpp = bits_per_pixel;
    last_frame = nullptr;
    activated = 0;  // a new window waits for its first activation
    display_closed = 0;
    if (PlatformInit() != 1) return 0;

    int icon_w = 0, icon_h = 0;
    const uint32_t* icon = ProgramIcon(&icon_w, &icon_h);
    int desktop_w, desktop_h;
    PlatformDesktopSize(&desktop_w, &desktop_h);
    window_desc_t desc;
    desc.title = name;
    desc.proc = WindowProc;
    desc.icon = icon;
    desc.icon_w = icon_w;
    desc.icon_h = icon_h;
    desc.client_w = width;
    desc.client_h = height;
    if (!windowed) {
        desc.style = WINDOW_FULLSCREEN;
        window = WindowCreate(desc);
        if (!window) return 0;
        WindowShow(window);
        ReadClientRect();
        pixel_format_t format;
        uint32_t code = 0;
        if (!SurfaceCreate(window, width, height, 1, bits_per_pixel, &format, &code)) {
            InitFailed(code);
            return 0;
        }
        surface_open = 1;
        ReadClientRect();
        if (!CheckPixelFormat(format)) return 0;
        return 1;
    }

    desc.style = WINDOW_OVERLAPPED;
    desc.x = desktop_w / 2 - width / 2;
    desc.y = desktop_h / 2 - height / 2;
    window = WindowCreate(desc);
    if (!window) return 0;
    ReadClientRect();
    pixel_format_t format;
    uint32_t code = 0;
    if (!SurfaceCreate(window, width, height, 0, bits_per_pixel, &format, &code)) {
        // The back buffer is the step that can fail here; its line comes
        // first, then those of the steps before it.
        static const char* const chain[] = {
            "-> Generating BackBuffer", "-> SetClipper",          "-> SetHwnd",          "-> CreateClipper",
            "-> CreateSurface",         "-> SetCooperativeLevel", "-> DirectDrawCreate",
        };
        for (const char* line : chain) PlatformMessageBox(line, "ERROR", MB_KIND_OK);
        InitFailed(code);
        return 0;
    }
    surface_open = 1;
    if (!CheckPixelFormat(format)) return 0;
    WindowShow(window);
    ReadClientRect();
    return 1;
}

void CloseDisplay()
{
    if (surface_open) SurfaceRelease();
    surface_open = 0;
    last_frame = nullptr;
}

void PresentFrame(const uint32_t* frame, int count)
{
    if (!display_closed && frame && surface_open && activated && count >= display_w * display_h &&
        SurfaceRepeat(frame)) {
        last_frame = frame;  // shown already: the refresh was waited for
    } else if (!display_closed && frame && surface_open && activated) {
        const int row_bytes = display_w * (screen_bpp == 32 ? 4 : 2);
        // Never more than the back buffer holds, whatever count says.
        count = std::min(count, display_w * display_h);
        int pitch = 0;
        if (auto* pixels = static_cast<uint8_t*>(SurfaceLock(&pitch))) {
            if (pitch == row_bytes) {
                ConvertPixels(pixels, frame, count);
            } else {
                for (int y = 0; y < display_h && (y + 1) * display_w <= count; ++y)
                    ConvertPixels(pixels + size_t(y) * pitch, frame + size_t(y) * display_w, display_w);
            }
            SurfaceUnlock();
            last_frame = frame;
        }
        if (!display_windowed || (client_right - client_left > 0 && client_bottom - client_top > 0))
            SurfacePresent(frame);
    }
    HeadlessAfterPresentFrame();
}

void DisplayError(const char* text)
{
    CloseDisplay();
    if (text) {
        error_reported = 1;
        PlatformMessageBox(text, "Error", MB_KIND_OK);
    }
    display_closed = 1;
    if (window) {
        const int w = window;
        window = 0;
        WindowDestroy(w);
    }
}

int DisplayErrorReported() { return error_reported || PlatformDisplayLost(); }

int DisplayWindow() { return window; }

int WindowProc(int hwnd, const msg_t& msg)
{
    switch (msg.kind) {
    case MSG_DESTROY:
        CloseDisplay();
        if (hwnd == window) window = 0;
        MessagePostQuit(0);
        break;
    case MSG_MOVE:
    case MSG_SIZE:
        WindowClientRect(hwnd, &client_left, &client_top, &client_right, &client_bottom);
        if (last_frame) PresentFrame(last_frame, display_w * display_h);
        break;
    case MSG_PAINT:
        if (last_frame) PresentFrame(last_frame, display_w * display_h);
        break;
    case MSG_ACTIVATEAPP:
        activated = 1;
        break;
    case MSG_KEYDOWN:
        lastkey = msg.wparam;
        break;
    case MSG_MOUSEMOVE:
    case MSG_LBUTTONDOWN: {
        const int cw = client_right - client_left, ch = client_bottom - client_top;
        if (cw > 0 && ch > 0) {
            const int x = msg.x & 0xFFFF, y = msg.y & 0xFFFF;
            mouse_x = x * display_w / cw;
            mouse_y = y * display_h / ch;
            mouse_button = msg.wparam & 1;
            if (mouse_button) {
                click_x = mouse_x;
                click_y = mouse_y;
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
