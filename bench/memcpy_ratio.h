// The shared timing loop of the benchmarks that report against memcpy.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Times `body` once per iteration (the reported, manual iteration time) and,
// after every batch of 16 calls, 16 memcpy calls of `bytes` bytes between two
// buffers of that size. The batches alternate through the whole run, so both
// see the same machine load and both run warm. Sets the counter "x_memcpy":
// time per body call / time per memcpy.
template <typename Body>
void RunAgainstMemcpy(benchmark::State& state, size_t bytes, Body body)
{
    constexpr int kBatch = 16;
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
        if (++ops % kBatch) continue;
        const auto t1 = clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        copy_total += std::chrono::duration<double>(clock::now() - t1).count();
        copies += kBatch;
    }
    if (copies) state.counters["x_memcpy"] = (op_total / double(ops)) / (copy_total / double(copies));
}
