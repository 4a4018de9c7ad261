// The display window: presentation through a back buffer in the screen's
// format, and the window procedure that turns messages into input globals.
#include "shell/display.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/artwork.h"

// Keeps one window and its back buffer, both opened by InitDisplay, which also resets the shared
// state and settles screen_format through CheckPixelFormat. From then on PresentFrame converts
// frames into the locked buffer and presents them. WindowProc works on the same globals:
// activation lets PresentFrame start showing, a move or resize refreshes the client rectangle that
// mouse scaling depends on, and exposure sends the remembered frame through PresentFrame again.
// CloseDisplay drops the buffer and that frame; DisplayError takes the window down too.
int display_closed = 0;
pixel_format_t screen_format = pixel_format_t::Xrgb8888;
int lastkey = 0;
int mouse_x = 0, mouse_y = 0, mouse_button = 0;
int click_x = -1, click_y = -1;

namespace {

int display_w = 0, display_h = 0;
int display_windowed = 0;
int window = 0;
// Nonzero between a successful SurfaceCreate and CloseDisplay, which tests it so that a second
// call does not release twice.
int surface_open = 0;
int client_left = 0, client_top = 0, client_right = 0, client_bottom = 0;
const uint32_t* last_frame = nullptr;
int activated = 0;
// InitDisplay does not clear this, so a reported error still counts after the display is opened
// again.
int error_reported = 0;

const char* const VIDEOMODE_TEXT = "Videomode not supported!\nPlease switch to a 16 or 32 BPP mode.";

// Where a channel of 0x00RRGGBB lands in a 16-bit format: its top five bits,
// shifted down to the top of the format's channel mask (so the lowest green
// bit of 5-6-5 stays 0); the bits below are dropped, never rounded up.
struct five_bits_t {
    int shift;
    uint32_t mask;
};

// Works by bit widths. For 5-6-5 green, the frame mask 0x00FF00 is 16 bits wide and the format
// mask 0x07E0 is 11, so the shift is 5; low is 6, and 0x07E0 & 0x07C0 leaves 0x07C0. The frame
// mask must be at least as wide as the format's, or the shift would go negative.
constexpr five_bits_t FiveBits(uint32_t frame_mask, uint32_t format_mask)
{
    const int top = int(std::bit_width(format_mask));
    const int low = top >= 5 ? top - 5 : 0;  // every 16-bit channel has five bits or more
    return {int(std::bit_width(frame_mask)) - top, format_mask & (0x1Fu << low)};
}

template <pixel_format_t F>
struct five_bit_layout_t {
    static constexpr pixel_traits_t t = PixelTraits(F);
    static_assert(t.bytes == 2);
    static constexpr five_bits_t red = FiveBits(0xFF0000, t.red_mask);
    static constexpr five_bits_t green = FiveBits(0x00FF00, t.green_mask);
    static constexpr five_bits_t blue = FiveBits(0x0000FF, t.blue_mask);
};

// White, 0xFFFFFF, becomes 0xF800 | 0x07C0 | 0x001F = 0xFFDF in 5-6-5.
template <pixel_format_t F>
uint16_t ConvertOne(uint32_t p)
{
    using L = five_bit_layout_t<F>;
    return uint16_t(((p >> L::red.shift) & L::red.mask) | ((p >> L::green.shift) & L::green.mask) |
                    ((p >> L::blue.shift) & L::blue.mask));
}

template <pixel_format_t F>
void ConvertPlain(uint16_t* out, const uint32_t* source, int count)
{
    for (int i = 0; i < count; ++i) out[i] = ConvertOne<F>(source[i]);
}

#if defined(__SSE2__)
// Eight pixels a step. The 32-bit results are packed to 16 bits with signed
// saturation, so they are moved into the signed range first and back after.
template <pixel_format_t F>
void ConvertPacked(uint16_t* out, const uint32_t* source, int count)
{
    using L = five_bit_layout_t<F>;
    const __m128i r_mask = _mm_set1_epi32(int(L::red.mask));
    const __m128i g_mask = _mm_set1_epi32(int(L::green.mask));
    const __m128i b_mask = _mm_set1_epi32(int(L::blue.mask));
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
    auto four = [&](__m128i p) {
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, L::red.shift), r_mask),
                                                    _mm_and_si128(_mm_srli_epi32(p, L::green.shift), g_mask)),
                                       _mm_and_si128(_mm_srli_epi32(p, L::blue.shift), b_mask));
        // 0xF800 would saturate to 0x7FFF in the signed pack. Less 0x8000 it is 0x7800, which
        // packs unchanged, and the final xor with 0x8000 gives 0xF800 again.
        return _mm_sub_epi32(v, bias32);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // Unaligned loads and stores, because a row may start at any pixel of the frame or the
        // buffer.
        const __m128i lo = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
        const __m128i hi = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(lo, hi), bias16));
    }
    // The last 0 to 7 pixels go one by one: a count of 10 takes one step of eight and leaves two
    // here.
    ConvertPlain<F>(out + i, source + i, count - i);
}
#endif

template <pixel_format_t F>
void Convert(void* destination, const uint32_t* source, int count)
{
    // Must be if constexpr: the 16-bit branch would instantiate five_bit_layout_t, whose
    // static_assert rejects a four-byte format.
    if constexpr (F == pixel_format_t::Xrgb8888) {
        std::memcpy(destination, source, size_t(count) * 4);
    } else {
#if defined(__SSE2__)
        ConvertPacked<F>(static_cast<uint16_t*>(destination), source, count);
#else
        ConvertPlain<F>(static_cast<uint16_t*>(destination), source, count);
#endif
    }
}

// The formats frames are converted to.
bool ScreenFormatSupported(pixel_format_t format)
{
    using enum pixel_format_t;
    return format == Xrgb8888 || format == Rgb565 || format == Rgb555;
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

void ConvertPixelsTo(pixel_format_t format, void* destination, const uint32_t* source, int count)
{
    using enum pixel_format_t;
    // A negative count would turn into a huge size_t in the memcpy of Convert.
    if (count <= 0) return;
    if (format == Xrgb8888)
        Convert<Xrgb8888>(destination, source, count);
    else if (format == Rgb565)
        Convert<Rgb565>(destination, source, count);
    else if (format == Rgb555)
        Convert<Rgb555>(destination, source, count);
}

void ConvertPixelsPlain(pixel_format_t format, uint16_t* destination, const uint32_t* source, int count)
{
    using enum pixel_format_t;
    if (count <= 0) return;
    if (format == Rgb565)
        ConvertPlain<Rgb565>(destination, source, count);
    else if (format == Rgb555)
        ConvertPlain<Rgb555>(destination, source, count);
}

void ConvertPixels(void* destination, const uint32_t* source, int count)
{
    ConvertPixelsTo(screen_format, destination, source, count);
}

// On refusal screen_format keeps its former value.
int CheckPixelFormat(pixel_format_t format)
{
    if (ScreenFormatSupported(format)) {
        screen_format = format;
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
    // Provisional, from the requested depth; CheckPixelFormat replaces it with the format
    // SurfaceCreate reports.
    screen_format = PixelFormatOfDepth(bits_per_pixel);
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
        // Read here and again after SurfaceCreate, so that the rectangle in use is the one in
        // force once the surface exists.
        ReadClientRect();
        pixel_format_t format = pixel_format_t::Unknown;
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
    // Half the desktop less half the client: 1024 and 640 give 512 - 320 = 192. A client wider
    // than the desktop gives a negative x.
    desc.x = desktop_w / 2 - width / 2;
    desc.y = desktop_h / 2 - height / 2;
    window = WindowCreate(desc);
    if (!window) return 0;
    ReadClientRect();
    pixel_format_t format = pixel_format_t::Unknown;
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
    // Shown only now, after the surface and its format are accepted, whereas full screen shows its
    // window before creating the surface.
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
    // SurfaceRepeat comes last in the condition so that it is asked only when the frame may be
    // shown and is complete; a short count always takes the converting path below.
    if (!display_closed && frame && surface_open && activated && count >= display_w * display_h &&
        SurfaceRepeat(frame)) {
        last_frame = frame;  // shown already: the refresh was waited for
    } else if (!display_closed && frame && surface_open && activated) {
        const int row_bytes = display_w * PixelTraits(screen_format).bytes;
        // Never more than the back buffer holds, whatever count says.
        count = std::min(count, display_w * display_h);
        int pitch = 0;
        if (auto* pixels = static_cast<uint8_t*>(SurfaceLock(&pitch))) {
            // Rows without padding convert in one call. Otherwise, say 642 bytes of pixels in a
            // 644-byte pitch, each row starts at its own pitch offset, and only rows that count
            // covers entirely are converted.
            if (pitch == row_bytes) {
                ConvertPixels(pixels, frame, count);
            } else {
                for (int y = 0; y < display_h && (y + 1) * display_w <= count; ++y)
                    ConvertPixels(pixels + size_t(y) * pitch, frame + size_t(y) * display_w, display_w);
            }
            SurfaceUnlock();
            last_frame = frame;
        }
        // A window with an empty client area has nowhere to show the frame, so only the present is
        // skipped; the frame is already remembered for the next repaint.
        if (!display_windowed || (client_right - client_left > 0 && client_bottom - client_top > 0))
            SurfacePresent(frame);
    }
    // Runs on every call, even when nothing was shown, and so also for the repaints WindowProc
    // asks for.
    HeadlessAfterPresentFrame();
}

void DisplayError(const char* text)
{
    // Closing comes before the message box, so a paint message arriving while the box is open
    // finds no remembered frame and no surface.
    CloseDisplay();
    if (text) {
        error_reported = 1;
        PlatformMessageBox(text, "Error", MB_KIND_OK);
    }
    display_closed = 1;
    if (window) {
        const int w = window;
        // Cleared before the destroy, so no other code sees a handle to a window that is going
        // away.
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
        // A destroy message for some other handle leaves the current window's handle alone.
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
        // Stays set until the next InitDisplay; no message clears it.
        activated = 1;
        break;
    case MSG_KEYDOWN:
        lastkey = msg.wparam;
        break;
    case MSG_MOUSEMOVE:
    case MSG_LBUTTONDOWN: {
        const int cw = client_right - client_left, ch = client_bottom - client_top;
        // An empty client area would divide by zero, so the pointer then keeps its last position
        // and button state.
        if (cw > 0 && ch > 0) {
            const int x = msg.x & 0xFFFF, y = msg.y & 0xFFFF;
            // Multiplying first keeps the precision: x = 101 in a 640-pixel client of a 320-pixel
            // display gives 32320 / 640 = 50.
            mouse_x = x * display_w / cw;
            mouse_y = y * display_h / ch;
            mouse_button = msg.wparam & 1;
            // Moves with the button held pass here too, so a drag keeps updating the click
            // position. Release leaves it as it is, and whoever consumes the click has to put -1
            // back.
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
