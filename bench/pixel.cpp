// Pixel operations and JPEG loading against a memcpy of the same frame bytes.
// Each benchmark reports "x_memcpy": its time per call divided by the time of
// a memcpy of the bytes it works on, measured in the same run. Arg 1 = packed
// path, 0 = plain path.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/memcpy_ratio.h"
#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "gfx/xfade.h"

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
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(name, "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::mt19937 rng(8);
    std::vector<JSAMPLE> row(kW * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < kW; ++x) {
            const int n = int(rng() % 24);
            row[3 * x] = JSAMPLE((x * 255 / kW + n) & 0xFF);
            row[3 * x + 1] = JSAMPLE((y * 255 / kH + n) & 0xFF);
            row[3 * x + 2] = JSAMPLE(((x + y) / 5 + n) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void BM_LoadJPG_640x480(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path old_cwd = fs::current_path();
    char tmpl[] = "/tmp/vusk-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    fs::current_path(tmpl);
    pfsetarchive("");
    WriteTestJpeg("bench.jpg");
    Run(state, sizeof(uint32_t) * kFrame, [&] {
        uint32_t* p = LoadJPG("bench.jpg", nullptr, nullptr);
        benchmark::DoNotOptimize(p);
        StackheapFree(p);
    });
    fs::current_path(old_cwd);
    fs::remove_all(tmpl);
}
BENCHMARK(BM_LoadJPG_640x480)->Arg(0)->UseManualTime();

}  // namespace
