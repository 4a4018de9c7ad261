// Pixel operations and JPEG loading against a memcpy of the same frame bytes.
// Each benchmark reports "x_memcpy": its time per call divided by the time of
// a memcpy of the bytes it works on, measured in the same run. Arg 1 = packed
// path, 0 = plain path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/memcpy_ratio.h"
#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "gfx/xfade.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kFrame = kW * kH;
constexpr int kPageArea = kW * (kH - 80);  // the viewer's cross-faded rows 20..419

std::vector<uint32_t> Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng() & 0x00FFFFFF;
    return v;
}

// RunAgainstMemcpy on the packed (arg 1) or plain (arg 0) path.
template <typename Body>
void Run(benchmark::State& state, size_t bytes, Body body)
{
    SetPackedPixels(int(state.range(0)));
    RunAgainstMemcpy(state, bytes, body);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    SetPackedPixels(0);
}

void BM_Memcpy_Frame(benchmark::State& state)
{
    std::vector<uint32_t> a = Noise(kFrame, 1), b(kFrame);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), sizeof(uint32_t) * kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrame * 4);
}
BENCHMARK(BM_Memcpy_Frame);

void BM_CrossFade_PageArea(benchmark::State& state)
{
    std::vector<uint32_t> next = Noise(kPageArea, 2), old = Noise(kPageArea, 3);
    int level = 0;
    Run(state, sizeof(uint32_t) * kPageArea, [&] {
        CrossFade(next.data(), old.data(), level, kPageArea);
        level = (level + 37) & 255;
    });
}
BENCHMARK(BM_CrossFade_PageArea)->Arg(1)->Arg(0)->UseManualTime();

void BM_AddBMPClipped_Frame(benchmark::State& state)
{
    std::vector<uint32_t> frame = Noise(kFrame, 4), image = Noise(kFrame, 5);
    for (auto& p : image) p &= 0x00070707;  // small values: the frame does not saturate at once
    Run(state, sizeof(uint32_t) * kFrame, [&] { AddBMPClipped(frame.data(), kW, kH, 0, 0, image.data(), kW, kH); });
}
BENCHMARK(BM_AddBMPClipped_Frame)->Arg(1)->Arg(0)->UseManualTime();

void BM_DarkBuffer_Frame(benchmark::State& state)
{
    std::vector<uint32_t> frame = Noise(kFrame, 6);
    Run(state, sizeof(uint32_t) * kFrame, [&] { DarkBuffer(frame.data(), kFrame, 3); });
}
BENCHMARK(BM_DarkBuffer_Frame)->Arg(1)->Arg(0)->UseManualTime();

void BM_MixArea_Frame(benchmark::State& state)
{
    std::vector<uint32_t> frame = Noise(kFrame, 7);
    Run(state, sizeof(uint32_t) * kFrame, [&] { MixArea(frame.data(), kW, kH, 0, 0, kW, kH, 20, 40, 60); });
}
BENCHMARK(BM_MixArea_Frame)->Arg(1)->Arg(0)->UseManualTime();

// A 640 x 480 photo-like JPEG (smooth colour with some noise), quality 90,
// written to a temporary folder that becomes the working directory.
void WriteTestJpeg(const char* name)
{
    std::mt19937 rng(8);
    const auto photo = [&](int x, int y) {
        const int n = int(rng() % 24);
        return uint32_t((x * 255 / kW + n) & 0xFF) << 16 | uint32_t((y * 255 / kH + n) & 0xFF) << 8 |
               uint32_t(((x + y) / 5 + n) & 0xFF);
    };
    support::WriteFile(name, support::JpegFile({.width = kW, .height = kH, .quality = 90, .pixel = photo}));
}

void BM_LoadJPG_640x480(benchmark::State& state)
{
    const support::temp_folder_t dir("vusk-bench", true);
    if (!dir.made()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    pfsetarchive("");
    WriteTestJpeg("bench.jpg");
    Run(state, sizeof(uint32_t) * kFrame, [&] {
        uint32_t* p = LoadJPG("bench.jpg", nullptr, nullptr);
        benchmark::DoNotOptimize(p);
        StackheapFree(p);
    });
}
BENCHMARK(BM_LoadJPG_640x480)->Arg(0)->UseManualTime();

}  // namespace
