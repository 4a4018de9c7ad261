// Presenting a frame: the conversion to each screen format, PresentFrame on
// the headless backend (lock, convert, unlock, record), and the reduction for
// a window smaller than the frame, against a memcpy
// of the frame's 32-bit bytes. "x_memcpy" is the time per call divided by the
// time of such a memcpy, measured in alternating batches in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/memcpy_ratio.h"
#include "platform/headless.h"
#include "platform/shrink.h"
#include "shell/display.h"

namespace {

constexpr int kW = 640, kH = 480, kFrame = kW * kH;

std::vector<uint32_t> Noise()
{
    std::mt19937 rng(7);
    std::vector<uint32_t> v(kFrame);
    for (auto& p : v) p = rng() & 0x00FFFFFF;
    return v;
}

template <typename Body>
void Run(benchmark::State& state, Body body)
{
    RunAgainstMemcpy(state, size_t(kFrame) * 4, body);
}

// Arg: the screen format's depth, 32, 16 or 15.
void BM_ConvertPixels_Frame(benchmark::State& state)
{
    const std::vector<uint32_t> frame = Noise();
    std::vector<uint32_t> screen(kFrame);
    const pixel_format_t format = PixelFormatOfDepth(int(state.range(0)));
    Run(state, [&] { ConvertPixelsTo(format, screen.data(), frame.data(), kFrame); });
}
BENCHMARK(BM_ConvertPixels_Frame)->Arg(32)->Arg(16)->Arg(15)->UseManualTime();

// The whole headless presentation, which also copies the frame twice for
// the test record: the figure shows what a test's frame loop costs.
void BM_PresentFrame_Headless(benchmark::State& state)
{
    HeadlessEnable();
    HeadlessReset();
    HeadlessSetDesktop(1024, 768, PixelFormatOfDepth(int(state.range(0))));
    if (!InitDisplay(kW, kH, 32, 1, "bench")) {
        state.SkipWithError("no display");
        return;
    }
    const std::vector<uint32_t> frame = Noise();
    Run(state, [&] { PresentFrame(frame.data(), kFrame); });
    HeadlessReset();
}
BENCHMARK(BM_PresentFrame_Headless)->Arg(32)->Arg(16)->UseManualTime();

// The reduction a window smaller than the frame gets on every changed frame.
// Args: the window's width (the height keeps the frame's shape), the format's depth.
void BM_ShrinkPicture_Frame(benchmark::State& state)
{
    const std::vector<uint32_t> frame = Noise();
    const int w = int(state.range(0)), h = w * kH / kW;
    const pixel_format_t format = PixelFormatOfDepth(int(state.range(1)));
    std::vector<uint32_t> screen(kFrame), small(size_t(w) * h);
    ConvertPixelsTo(format, screen.data(), frame.data(), kFrame);
    const int pitch = kW * PixelTraits(format).bytes;
    Run(state, [&] {
        ShrinkPicture(reinterpret_cast<const uint8_t*>(screen.data()), kW, kH, pitch, format, small.data(), w, h);
    });
}
BENCHMARK(BM_ShrinkPicture_Frame)->Args({320, 32})->Args({213, 32})->Args({320, 16})->UseManualTime();

}  // namespace
