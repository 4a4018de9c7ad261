// The mixer's cost for one second of output: an 8-channel module with every
// channel sounding plus an effect, and effects alone, each beside a memcpy of
// the same output bytes (the ratio is the figure to watch).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/stackheap.h"
#include "sound/sound.h"
#include "tests/sound/xm_writer.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr size_t kSamples = size_t(SOUND_RATE) * SOUND_CHANNELS;  // one second

std::vector<uint8_t> EffectWav(uint32_t rate, size_t count)
{
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < count; ++i) samples.push_back(uint8_t(128 + (i % 64) - 32));
    return support::WavFile(rate, 1, 8, samples);
}

void Setup(bool with_music, sfx_t& effect)
{
    StackheapInit(0);
    InitSoundOffline();
    if (with_music) {
        xm_song_t song;
        for (int ch = 0; ch < song.channels; ++ch)
            song.cells.push_back(
                {.row = 0, .channel = ch, .note = uint8_t(37 + ch * 3), .instrument = 1, .volume = 0x50});
        const support::temp_folder_t dir("vusk-bench-sound");
        const std::string path = (dir / "tune.xm").string();
        support::WriteFile(path, MakeXM(song));
        StartMusicPath(path.c_str());
    } else {
        StartMusicFile("");
    }
    LoadSfxBytes(effect, EffectWav(22050, 22050 * 10));
}

void Mix(benchmark::State& state, bool with_music)
{
    sfx_t effect;
    Setup(with_music, effect);
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        PlaySfx(effect);
        RenderSound(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSamples * sizeof(int16_t)));
    StopMusic();
    CloseSound();
    FreeSfx(effect);
}

void BM_MixMusicAndEffect(benchmark::State& state) { Mix(state, true); }
void BM_MixEffectOnly(benchmark::State& state) { Mix(state, false); }

// The same output bytes copied: the yardstick.
void BM_MemcpyOneSecond(benchmark::State& state)
{
    std::vector<int16_t> src(kSamples, 1), dst(kSamples);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kSamples * sizeof(int16_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSamples * sizeof(int16_t)));
}

}  // namespace

BENCHMARK(BM_MemcpyOneSecond);
BENCHMARK(BM_MixMusicAndEffect);
BENCHMARK(BM_MixEffectOnly);
