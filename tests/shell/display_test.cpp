/*
 * Checks pixel conversion and the display's life cycle against a headless platform, so no real
 * screen is needed. The conversion tests call the converters directly, while the fixture tests
 * open a display with InitDisplay, hand it frames with PresentFrame and push made-up events. Those
 * events take effect only when PumpMessages runs, so a push is followed by a pump before results
 * are read. Results come back through global variables (lastkey, mouse_x, click_x, force_exit,
 * screen_format) and through what the headless side recorded: frames shown, message boxes, window
 * rectangle. As these outlive a test, the fixture and the looping tests reset them between cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/shell.h"

namespace {

// Expected both from CheckPixelFormat called directly and from an InitDisplay that fails, so the
// two paths must show the same words.
constexpr const char* VIDEOMODE_TEXT = "Videomode not supported!\nPlease switch to a 16 or 32 BPP mode.";

class Display : public testing::Test {
protected:
    void SetUp() override
    {
        HeadlessEnable();
        HeadlessReset();
        lastkey = 0;
        mouse_x = mouse_y = mouse_button = 0;
        // -1 stands for "no click yet". Zero would not do, as it is a valid frame coordinate.
        click_x = click_y = -1;
        force_exit = 0;
        frame.assign(_W * _H, 0);
    }
    // Some tests have already lost their window by the time this runs, hence the check before
    // destroying it. display_closed is cleared here and not in SetUp, so a test that reports an
    // error doesn't leave the flag set for the next one.
    void TearDown() override
    {
        if (DisplayWindow()) WindowDestroy(DisplayWindow());
        HeadlessReset();
        force_exit = 0;
        display_closed = 0;
    }
    std::vector<uint32_t> frame;
};

// Reads one 16-bit pixel out of the raw screen bytes. The pitch is in bytes, so with a pitch of
// 1280 pixel (1, 1) starts at byte 1282. memcpy avoids reading a uint16_t through a byte pointer.
uint16_t Pixel16(const headless_frame_t& f, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, f.screen.data() + y * f.pitch + x * 2, 2);
    return v;
}

TEST(ConvertPixels, TableForEveryScreenFormat)
{
    struct row_t {
        uint32_t p;
        uint16_t at16, at15;
    };
    // Each colour keeps its top five bits, in 5-6-5 too, where green is then shifted up by one.
    // For 0x00848284 each colour gives 16: 16 << 11, 16 << 6 and 16 add up to 0x8410, while 16 <<
    // 10, 16 << 5 and 16 add up to 0x4210.
    const row_t rows[] = {
        {0x00FFFFFF, 0xFFDF, 0x7FFF},  // white: the lowest green bit of 5-6-5 stays 0
        {0xFFFFFFFF, 0xFFDF, 0x7FFF},  // the top byte means nothing
        {0x00FF0000, 0xF800, 0x7C00}, {0x0000FF00, 0x07C0, 0x03E0},
        {0x000000FF, 0x001F, 0x001F}, {0x00070707, 0x0000, 0x0000},  // bits dropped, never rounded up
        {0x00848284, 0x8410, 0x4210},
    };
    for (const row_t& r : rows) {
        uint16_t out16 = 0, out15 = 0;
        ConvertPixelsTo(pixel_format_t::Rgb565, &out16, &r.p, 1);
        ConvertPixelsTo(pixel_format_t::Rgb555, &out15, &r.p, 1);
        EXPECT_EQ(out16, r.at16) << std::hex << r.p;
        EXPECT_EQ(out15, r.at15) << std::hex << r.p;
    }
    // At 32 bits the pixels are copied whole, so the top byte must survive here although the
    // 16-bit formats drop it.
    const uint32_t run[3] = {0x12345678, 0xFF000000, 0x00ABCDEF};
    uint32_t out32[3] = {};
    ConvertPixelsTo(pixel_format_t::Xrgb8888, out32, run, 3);
    EXPECT_EQ(std::memcmp(out32, run, sizeof run), 0);
}

TEST(ConvertPixels, PackedAndPlainGiveTheSameBytes)
{
    // A fixed seed makes the pixels the same on each run, so a failure can be repeated.
    uint32_t seed = 99;
    std::vector<uint32_t> source(1003);  // not a multiple of the step
    for (auto& p : source) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    source[0] = 0xFFFFFFFF;
    source[1] = 0;
    for (pixel_format_t format : {pixel_format_t::Rgb555, pixel_format_t::Rgb565}) {
        for (int count : {0, 1, 7, 8, 9, 1003}) {
            // Both buffers start with the same filler and are compared whole, one element past the
            // source included. A converter that writes beyond count therefore shows up as a
            // difference, even for a count of 0. The counts 7, 8 and 9 lie on both sides of a
            // block of eight, and 1003 leaves three pixels over.
            std::vector<uint16_t> packed(source.size() + 1, 0xAAAA), plain(source.size() + 1, 0xAAAA);
            ConvertPixelsTo(format, packed.data(), source.data(), count);
            ConvertPixelsPlain(format, plain.data(), source.data(), count);
            EXPECT_EQ(packed, plain) << PixelFormatName(format) << ", " << count << " pixels";
        }
    }
}

TEST(CheckPixelFormat, AcceptsTheThreeFormatsOnly)
{
    HeadlessEnable();
    HeadlessReset();
    struct row_t {
        pixel_format_t format;
        int ok;
    };
    const row_t rows[] = {
        {pixel_format_t::Rgb555, 1}, {pixel_format_t::Rgb565, 1},  {pixel_format_t::Xrgb8888, 1},
        {pixel_format_t::Rgb888, 0}, {pixel_format_t::Unknown, 0},  // never taken for 5-5-5
    };
    for (const row_t& r : rows) {
        // Set back before each row, so a refused format can be seen to leave screen_format
        // untouched and not merely to repeat an earlier value.
        screen_format = pixel_format_t::Unknown;
        EXPECT_EQ(CheckPixelFormat(r.format), r.ok) << PixelFormatName(r.format);
        EXPECT_EQ(screen_format, r.ok ? r.format : pixel_format_t::Unknown) << PixelFormatName(r.format);
    }
    // The boxes pile up over the loop: one for each of the two refused formats, none for the
    // accepted ones.
    ASSERT_EQ(HeadlessMessageBoxes().size(), 2u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, VIDEOMODE_TEXT);
    EXPECT_EQ(HeadlessMessageBoxes()[0].title, "ERROR");
    HeadlessReset();
}

TEST_F(Display, ScreenFormatFollowsDesktopInAWindowAndBppInFullScreen)
{
    struct row_t {
        int desktop_bpp, report_555, windowed, bpp, init, screen;
    };
    // In a window the desktop's depth decides and bpp is ignored; in full screen it is the other
    // way round. So desktop 16 with bpp 32 gives 16 in a window but 32 in full screen. report_555
    // turns a requested 16 into 15.
    const row_t rows[] = {
        {32, 0, 1, 16, 1, 32},                                               // a window ignores the bpp setting
        {16, 0, 1, 32, 1, 16}, {15, 0, 1, 32, 1, 15}, {24, 0, 1, 32, 0, 0},  // a 24-bit desktop: no magazine
        {32, 0, 0, 16, 1, 16}, {32, 1, 0, 16, 1, 15},                        // the mode reports 5-5-5
        {16, 0, 0, 32, 1, 32}, {32, 0, 0, 24, 0, 0},                         // a stored bpp of 24
        {8, 0, 1, 32, 0, 0},   {32, 0, 0, 8, 0, 0},                          // formats without a conversion
    };
    for (const row_t& r : rows) {
        // Clears the boxes and the frame count of the row before; the checks below expect exactly
        // one of either.
        HeadlessReset();
        HeadlessSetDesktop(1024, 768, PixelFormatOfDepth(r.desktop_bpp), r.report_555);
        SCOPED_TRACE(testing::Message() << "desktop " << r.desktop_bpp << " windowed " << r.windowed << " bpp "
                                        << r.bpp);
        ASSERT_EQ(InitDisplay(_W, _H, r.bpp, r.windowed, "Vusk"), r.init);
        if (!r.init) {
            ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
            EXPECT_EQ(HeadlessMessageBoxes()[0].text, VIDEOMODE_TEXT);
            continue;
        }
        EXPECT_EQ(screen_format, PixelFormatOfDepth(r.screen));
        std::fill(frame.begin(), frame.end(), 0x00FFFFFF);
        // Pixel (1, 1), one row down and one column in, so a wrong pitch or pixel size would miss
        // it. The white pixel at (0, 0) alone could not show that.
        frame[_W + 1] = 0x00FF0000;
        PresentFrame(frame.data(), _W * _H);
        const headless_frame_t& shown = HeadlessLastFrame();
        ASSERT_EQ(HeadlessFrameCount(), 1);
        EXPECT_EQ(shown.format, PixelFormatOfDepth(r.screen));
        if (r.screen == 32) {
            ASSERT_EQ(shown.pitch, _W * 4);
            EXPECT_EQ(std::memcmp(shown.screen.data(), frame.data(), _W * _H * 4), 0);
        } else {
            ASSERT_EQ(shown.pitch, _W * 2);
            EXPECT_EQ(Pixel16(shown, 0, 0), r.screen == 16 ? 0xFFDF : 0x7FFF);
            EXPECT_EQ(Pixel16(shown, 1, 1), r.screen == 16 ? 0xF800 : 0x7C00);
        }
        // The recorded source frame stays 32-bit whatever the screen format, so only the screen
        // copy is converted.
        EXPECT_EQ(shown.frame, frame);
        WindowDestroy(DisplayWindow());
    }
}

// With a 640 x 480 frame on the 1024 x 768 desktop the client area starts at (192, 144).
TEST_F(Display, WindowIsCentredWithTheFrameAsClientArea)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    int l, t, r, b;
    ASSERT_EQ(WindowClientRect(DisplayWindow(), &l, &t, &r, &b), 1);
    EXPECT_EQ(l, 1024 / 2 - _W / 2);
    EXPECT_EQ(t, 768 / 2 - _H / 2);
    EXPECT_EQ(r - l, _W);
    EXPECT_EQ(b - t, _H);
}

TEST_F(Display, FramesBeforeTheFirstActivationAreNotShown)
{
    HeadlessSetActivateOnShow(0);
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    PresentFrame(frame.data(), _W * _H);
    // Present calls count the attempts and the frame count only what was shown, so the call was
    // made but its frame dropped. The final count of 1 also proves that activation itself doesn't
    // show the dropped frame.
    EXPECT_EQ(HeadlessPresentCalls(), 1);
    EXPECT_EQ(HeadlessFrameCount(), 0);
    HeadlessPushExpose();  // nothing to re-present yet
    PumpMessages();
    EXPECT_EQ(HeadlessFrameCount(), 0);
    HeadlessPushActivate();
    PumpMessages();
    PresentFrame(frame.data(), _W * _H);
    EXPECT_EQ(HeadlessFrameCount(), 1);
}

TEST_F(Display, ExposeAndResizeShowTheLastFrameAgain)
{
    // The window takes the desktop's 5-6-5 despite the bpp of 32, so showing the frame again must
    // give converted pixels as well.
    HeadlessSetDesktop(1024, 768, pixel_format_t::Rgb565);
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    frame[0] = 0x00FFFFFF;
    PresentFrame(frame.data(), _W * _H);
    ASSERT_EQ(HeadlessFrameCount(), 1);
    HeadlessPushExpose();
    PumpMessages();
    EXPECT_EQ(HeadlessFrameCount(), 2);
    EXPECT_EQ(Pixel16(HeadlessLastFrame(), 0, 0), 0xFFDF);
    HeadlessPushResize(320, 240);
    PumpMessages();
    EXPECT_EQ(HeadlessFrameCount(), 3);
    EXPECT_EQ(HeadlessLastFrame().client_w, 320);
    EXPECT_EQ(HeadlessLastFrame().client_h, 240);
    EXPECT_EQ(HeadlessLastFrame().width, _W);  // stretched, not re-laid out
}

TEST_F(Display, MouseIsScaledToFramePixels)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    HeadlessPushMouseMove(100, 50, 0);
    PumpMessages();
    EXPECT_EQ(mouse_x, 100);
    EXPECT_EQ(mouse_y, 50);
    EXPECT_EQ(click_x, -1);  // a move without the button is no click
    // Half the frame's size each way, so client positions double from here on: (160, 120) becomes
    // (320, 240) and (1, 239) becomes (2, 478).
    HeadlessPushResize(320, 240);
    HeadlessPushClick(160, 120);
    PumpMessages();
    EXPECT_EQ(click_x, 320);
    EXPECT_EQ(click_y, 240);
    EXPECT_EQ(mouse_button, 1);
    HeadlessPushMouseMove(1, 239, 1);  // dragging also counts as a click
    PumpMessages();
    EXPECT_EQ(click_x, 2);
    EXPECT_EQ(click_y, 478);
    HeadlessPushMouseMove(3, 3, 0);
    PumpMessages();
    EXPECT_EQ(mouse_button, 0);
    // Releasing the button clears mouse_button but keeps the last click position.
    EXPECT_EQ(click_x, 2);
    HeadlessPushResize(0, 0);  // minimised: mouse messages change nothing
    HeadlessPushClick(5, 5);
    PumpMessages();
    // Still 3 * 2 from the move before the window was minimised. A client size of 0 offers no
    // scale to divide by.
    EXPECT_EQ(mouse_x, 6);
}

TEST_F(Display, AResizedWindowKeepsTheFramesShapeAndMapsTheMouseThroughIt)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    PresentFrame(frame.data(), _W * _H);
    struct row_t {
        int client_w, client_h;
        int left, top, width, height;  // the picture within the client area
    };
    // The tighter side sets the scale and the rest is split into two bars. For 960 x 360 the
    // height gives a width of 360 * 640 / 480 = 480, leaving (960 - 480) / 2 = 240 on the left.
    const row_t rows[] = {
        {960, 360, 240, 0, 480, 360},  // wide: bars left and right
        {400, 900, 0, 300, 400, 300},  // tall: bars above and below
        {320, 240, 0, 0, 320, 240},    // the frame's own shape: no bars
    };
    for (const row_t& r : rows) {
        const std::string size = std::to_string(r.client_w) + " x " + std::to_string(r.client_h);
        HeadlessPushResize(r.client_w, r.client_h);
        PumpMessages();
        int l, t, rt, b;
        ASSERT_EQ(WindowClientRect(DisplayWindow(), &l, &t, &rt, &b), 1);
        EXPECT_EQ(l, 1024 / 2 - _W / 2 + r.left) << size;  // the window stays where it was
        EXPECT_EQ(t, 768 / 2 - _H / 2 + r.top) << size;
        EXPECT_EQ(rt - l, r.width) << size;
        EXPECT_EQ(b - t, r.height) << size;
        EXPECT_EQ(HeadlessLastFrame().client_w, r.client_w) << size;
        // The picture's centre is the frame's centre; the bars clamp to its edges.
        HeadlessPushClick(r.left + r.width / 2, r.top + r.height / 2);
        PumpMessages();
        EXPECT_EQ(click_x, _W / 2) << size;
        EXPECT_EQ(click_y, _H / 2) << size;
        HeadlessPushMouseMove(0, 0, 0);
        PumpMessages();
        EXPECT_EQ(mouse_x, 0) << size;
        EXPECT_EQ(mouse_y, 0) << size;
        HeadlessPushMouseMove(r.client_w - 1, r.client_h - 1, 0);
        PumpMessages();
        // The far corner clamps to the picture's last pixel before scaling, and the division
        // rounds down: at a width of 480, 479 * 640 / 480 gives 638.
        EXPECT_EQ(mouse_x, (r.width - 1) * _W / r.width) << size;
        EXPECT_EQ(mouse_y, (r.height - 1) * _H / r.height) << size;
    }
}

TEST_F(Display, AWindowDestroyedFromOutsideEndsTheLoopsAsAClose)
{
    struct row_t {
        bool lose_display;
        int failure;  // DisplayErrorReported afterwards
    };
    for (const row_t r : {row_t{false, 0}, row_t{true, 1}}) {
        HeadlessReset();
        // The row before left this at 1, which would let the check below pass without any close.
        force_exit = 0;
        ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
        PresentFrame(frame.data(), _W * _H);
        if (r.lose_display)
            HeadlessLoseDisplay();
        else
            HeadlessDestroyFromOutside();
        PumpMessages();
        EXPECT_EQ(force_exit, 1) << r.lose_display;
        EXPECT_EQ(DisplayWindow(), 0) << r.lose_display;
        EXPECT_EQ(DisplayErrorReported(), r.failure) << r.lose_display;
        EXPECT_TRUE(HeadlessMessageBoxes().empty());
    }
}

TEST_F(Display, KeysAndTheFrameHookDriveAFrameLoop)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    std::vector<int> seen;
    HeadlessSetFrameHook([&](int index) {
        seen.push_back(index);
        // The index counts from 0, so the key is pushed during the third present and read by the
        // pump right after it. The loop breaks before its increment, leaving frames at 2; the
        // limit of 100 ends the test if the key never arrives.
        if (index == 2) HeadlessPushKey(VK_ESCAPE);
    });
    int frames = 0;
    for (; frames < 100; ++frames) {
        PresentFrame(frame.data(), _W * _H);
        PumpMessages();
        if (lastkey == VK_ESCAPE) break;
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(Display, CloseBoxEndsEveryLoop)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    HeadlessPushKey(VK_UP);
    HeadlessPushClose();
    HeadlessPushKey(VK_DOWN);  // the quit message stops the pump first
    PumpMessages();
    EXPECT_EQ(lastkey, VK_UP);
    EXPECT_EQ(force_exit, 1);
    EXPECT_EQ(DisplayWindow(), 0);
}

TEST_F(Display, ErrorClosesTheDisplayAndEndsTheLoops)
{
    ASSERT_EQ(InitDisplay(_W, _H, 32, 1, "Vusk"), 1);
    PresentFrame(frame.data(), _W * _H);
    // Returns normally after showing the box and closing the display. The caller carries on, so a
    // later PresentFrame has to be harmless, and force_exit is checked once the messages are
    // pumped.
    VuskException("- something broke");
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Vusk EXCEPTION: '- something broke'\n");
    EXPECT_EQ(HeadlessMessageBoxes()[0].title, "Error");
    EXPECT_EQ(display_closed, 1);
    EXPECT_EQ(DisplayWindow(), 0);
    EXPECT_EQ(DisplayErrorReported(), 1);
    PresentFrame(frame.data(), _W * _H);  // nothing more is shown
    EXPECT_EQ(HeadlessFrameCount(), 1);
    PumpMessages();
    EXPECT_EQ(force_exit, 1);
}

TEST_F(Display, ExceptionTextIsCutToTheBuffer)
{
    const std::string longtext(3000, 'x');
    VuskException(longtext.c_str());
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    const std::string& shown = HeadlessMessageBoxes()[0].text;
    // The opening text takes 17 characters, leaving room for 1006 of the 3000; the closing quote
    // and line break are cut off too. No display is open here, so the box doesn't depend on one.
    EXPECT_EQ(shown.size(), 1023u);
    EXPECT_EQ(shown.rfind("Vusk EXCEPTION: 'xxx", 0), 0u);
}

}  // namespace
