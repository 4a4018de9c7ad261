// The menu frame and text output against a memcpy of one frame (640 x 480 x
// 4 bytes), measured side by side in the same run. Each benchmark reports
// "x_memcpy": its time per call divided by the time of that memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/memcpy_ratio.h"
#include "gfx/pixel.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "shell/shell.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr size_t kFrameBytes = size_t(_W) * _H * 4;

const char* const kConfig =
    "topic start Welcome aboard\n"
    "topic make Making a magazine\n"
    "topic render Software rendering\n"
    "topic data Packing data\n"
    "topic sound Tracker music\n"
    "topic type Typesetting\n"
    "topic about About this issue\n";

const char* const kParagraph =
    "All text of the magazine is drawn from TrueType fonts, anti-aliased, into a 32-bit frame. "
    "Glyphs are rendered once per character, size and font and kept in a cache, so that text "
    "that is drawn again costs only blending. A page of an article is laid out once each time "
    "it is shown; the menu draws its titles in every frame, so the cache pays for itself at once. "
    "Words that do not fit on the line start the next one, and spaces are never underlined.";

// A temp folder with the fonts and the clock digits, entered for the run.
struct Magazine {
    support::temp_folder_t dir{"vusk-bench", true};
    std::vector<uint32_t> screen, background, help;
    Magazine()
    {
        support::CopyDejaVu("DejaVuSans.ttf", "verdana.TTF");
        support::CopyDejaVu("DejaVuSans-Bold.ttf", "verdanaB.TTF");
        WriteClockDigits();
        screen.assign(size_t(_W) * _H, 0);
        background.assign(size_t(_W) * _H, 0x203040);
        help.assign(size_t(_W) * 80, 0x101820);
        full = bitmap_t{background.data(), _W, _H};
        help1 = bitmap_t{help.data(), _W, 80};
        screenbuf = screen.data();
        CheckProcessor();
        InitTextEngine();
        LoadClockFont();
        LoadConfigText(kConfig);
        InitMenu();
    }
    ~Magazine()
    {
        CloseTextEngine();
        FreeClockFont();
        full = help1 = bitmap_t{};
        screenbuf = nullptr;
    }
    // Ten 7 x 11 digits as a 24-bit BMP, rows bottom-up, 212-byte rows.
    static void WriteClockDigits()
    {
        support::WriteFile("_clkfont.bmp",
                           support::BmpFile({.width = 70, .height = 11, .bits = 24, .pad = 0x80, .pixel = [](int, int) {
                                                 return 0x808080u;
                                             }}));
    }
};

template <typename Body>
void Run(benchmark::State& state, Body body)
{
    RunAgainstMemcpy(state, kFrameBytes, body);
}

// One whole menu frame: background, help strip, box, bevel, seven titles,
// the bar and the clock.
void BM_MenuFrame(benchmark::State& state)
{
    Magazine mag;
    int selected = 0;
    DrawMenuScreen(screenbuf, 0);  // warm the glyph cache
    Run(state, [&] {
        DrawMenuScreen(screenbuf, selected);
        selected = (selected + 1) % 7;
    });
}
BENCHMARK(BM_MenuFrame)->UseManualTime();

// TextWidth and a wrapped Write of a 470-character paragraph, cache warm;
// white (additive) and coloured (blended) text.
void BM_TextParagraph(benchmark::State& state)
{
    Magazine mag;
    const int white = int(state.range(0));
    auto draw = [&] {
        InitFont(screenbuf, _W, _H);
        text_state.left = 20, text_state.top = 50, text_state.right = 620, text_state.bottom = 400;
        SetFont("verdana", 0, 0);
        SetFontSize(10);
        if (!white) SetFontColor(230, 220, 180);
        Gotoxy(0, 12);
        benchmark::DoNotOptimize(TextWidth(kParagraph));
        Write(kParagraph);
    };
    draw();
    Run(state, draw);
}
BENCHMARK(BM_TextParagraph)->Arg(1)->Arg(0)->UseManualTime();

void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<unsigned char> from(kFrameBytes, 1), to(kFrameBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace
