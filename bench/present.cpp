// Presenting a frame: the conversion to each screen format, and PresentFrame
// on the headless backend (lock, convert, unlock, record), against a memcpy
// of the frame's 32-bit bytes. "x_memcpy" is the time per call divided by the
// time of such a memcpy, measured in alternating batches in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "app/display.h"
#include "platform/headless.h"

namespace {

constexpr int kW = 640, kH = 480, kFrame = kW * kH;

std::vector<uint32_t> Noise()
{
    std::mt19937 rng(7);
    std::vector<uint32_t> v(kFrame);
    for (auto& p : v)
        p = rng() & 0x00FFFFFF;
    return v;
}

template <typename Body>
void Run(benchmark::State& state, Body body)
{
    constexpr int kBatch = 16;
    const size_t bytes = size_t(kFrame) * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    using clock = std::chrono::steady_clock;
    double op_total = 0, copy_total = 0;
    int64_t ops = 0, copies = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        body();
        benchmark::ClobberMemory();
        const double op = std::chrono::duration<double>(clock::now() - t0).count();
        op_total += op;
        state.SetIterationTime(op);
        if (++ops % kBatch)
            continue;
        const auto t1 = clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        copy_total += std::chrono::duration<double>(clock::now() - t1).count();
        copies += kBatch;
    }
    if (copies)
        state.counters["x_memcpy"] = (op_total / double(ops)) / (copy_total / double(copies));
}

// Arg: the screen format, 32, 16 or 15.
void BM_ConvertPixels_Frame(benchmark::State& state)
{
    const std::vector<uint32_t> frame = Noise();
    std::vector<uint32_t> screen(kFrame);
    const int bpp = int(state.range(0));
    Run(state, [&] { ConvertPixelsTo(bpp, screen.data(), frame.data(), kFrame); });
}
BENCHMARK(BM_ConvertPixels_Frame)->Arg(32)->Arg(16)->Arg(15)->UseManualTime();

// The whole headless presentation, which also copies the frame twice for
// the test record: the figure shows what a test's frame loop costs.
void BM_PresentFrame_Headless(benchmark::State& state)
{
    HeadlessEnable();
    HeadlessReset();
    HeadlessSetDesktop(1024, 768, int(state.range(0)));
    if (!InitDisplay(kW, kH, 32, 1, "bench")) {
        state.SkipWithError("no display");
        return;
    }
    const std::vector<uint32_t> frame = Noise();
    Run(state, [&] { PresentFrame(frame.data(), kFrame); });
    HeadlessReset();
}
BENCHMARK(BM_PresentFrame_Headless)->Arg(32)->Arg(16)->UseManualTime();

}  // namespace
