// LZRW3 decoding and encoding speed on text and on image-like data, beside a
// memcpy of the same (decoded) bytes. Throughput counts decoded bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/lzrw3.h"

namespace {

using bytes_t = std::vector<uint8_t>;
// 1 MiB, a multiple of 4, so the picture's 4-byte pixels fill the buffer with no bytes left over.
constexpr std::size_t DATA_SIZE = 1 << 20;

// Article-like text: words of a small vocabulary, skewed towards the common
// ones, with markup and line breaks.
bytes_t MakeText()
{
    const char* words[] = {"the",   "of",   "and",   "magazine", "a",     "to",     "in",    "<b>", "</b>", "article",
                           "music", "page", "demo",  "scene",    "party", "reader", "topic", "is",  "with", "3d",
                           "outro", "code", "pixel", "engine",   "for",   "<link>", "sound", "\r\n"};
    constexpr int count = sizeof words / sizeof words[0];
    // The fixed seed gives the same text on each run of one build, so timings and ratios can be
    // compared between runs.
    std::mt19937 rng(7);
    std::geometric_distribution<int> pick(0.15);
    bytes_t out;
    while (out.size() < DATA_SIZE) {
        // The draw has no upper limit, so the remainder keeps the index inside the table: a draw
        // of 30 wraps to 2, "and". Low draws are likeliest, which makes the first words the common
        // ones.
        const char* w = words[pick(rng) % count];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    // The last word may run past the end, so it is cut to make the length exact.
    out.resize(DATA_SIZE);
    return out;
}

// A 32-bit picture (0x00RRGGBB): smooth gradients with a little noise.
bytes_t MakeImage()
{
    std::mt19937 rng(11);
    bytes_t out(DATA_SIZE);
    const int width = 512;
    for (std::size_t i = 0; i + 4 <= DATA_SIZE; i += 4) {
        // 262144 pixels at 512 a row make 512 rows, so x and y both run from 0 to 511.
        const int x = int(i / 4) % width, y = int(i / 4) / width;
        const int noise = int(rng() % 4);
        // Near the right edge the sum can pass 255 and wraps: x = 510 with noise 3 gives 258,
        // stored as 2.
        out[i] = uint8_t(x / 2 + noise);    // blue
        out[i + 1] = uint8_t(y / 2);        // green
        out[i + 2] = uint8_t((x + y) / 4);  // red
        out[i + 3] = 0;
    }
    return out;
}

// The first call builds both inputs, whichever kind it asks for; later calls return the same
// buffers, so callers may hold the reference.
const bytes_t& Input(int kind)
{
    static const bytes_t text = MakeText();
    static const bytes_t image = MakeImage();
    return kind == 0 ? text : image;
}

void Label(benchmark::State& state, int kind) { state.SetLabel(kind == 0 ? "text" : "image"); }

void BM_Memcpy(benchmark::State& state)
{
    const bytes_t& in = Input(int(state.range(0)));
    bytes_t out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    Label(state, int(state.range(0)));
}

void BM_Decode(benchmark::State& state)
{
    const bytes_t& in = Input(int(state.range(0)));
    bytes_t block(Lzrw3MaxBlock(in.size()));
    std::size_t block_len = 0;
    // Encoded once, ahead of the loop, so that only decoding is timed.
    lzrw3_compress(in.data(), in.size(), block.data(), &block_len);
    bytes_t out(in.size() + 128);
    for (auto _ : state) {
        std::size_t n = 0;
        if (!lzrw3_decompress(block.data(), block_len, out.data(), out.size(), &n) || n != in.size())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    // Encoded size over decoded size: 0.5 means the block is half as long as its input, and lower
    // is better.
    state.counters["ratio"] = double(block_len) / double(in.size());
    Label(state, int(state.range(0)));
}

void BM_Encode(benchmark::State& state)
{
    const bytes_t& in = Input(int(state.range(0)));
    bytes_t block(Lzrw3MaxBlock(in.size()));
    std::size_t block_len = 0;
    for (auto _ : state) {
        // Each pass encodes the same input into the same block, so the length left by the last
        // pass serves for the ratio below.
        lzrw3_compress(in.data(), in.size(), block.data(), &block_len);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(block_len) / double(in.size());
    Label(state, int(state.range(0)));
}

// Argument 0 = text, 1 = image-like.
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode)->Arg(0)->Arg(1);

}  // namespace
