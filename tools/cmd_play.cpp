// vusk-tool play: renders a music module (and optionally an effect at its
// start) offline through the magazine's own mixer, so that an editor hears and
// measures exactly what the magazine plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/stackheap.h"
#include "sound/sound.h"
#include "tools/commands.h"

namespace {

constexpr double kMaxSeconds = 3600;
constexpr double kDefaultSeconds = 10;

void PutU16(std::FILE* f, unsigned v)
{
    std::fputc(int(v & 0xFF), f);
    std::fputc(int((v >> 8) & 0xFF), f);
}

void PutU32(std::FILE* f, uint32_t v)
{
    PutU16(f, v & 0xFFFF);
    PutU16(f, v >> 16);
}

// The canonical 44-byte header of 16-bit PCM at the mixer's format.
void WriteWavHeader(std::FILE* f, uint32_t frames)
{
    const uint32_t block = SOUND_CHANNELS * 2;
    const uint32_t data = frames * block;
    std::fwrite("RIFF", 1, 4, f);
    PutU32(f, 36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutU32(f, 16);  // fmt chunk size
    PutU16(f, 1);   // PCM
    PutU16(f, SOUND_CHANNELS);
    PutU32(f, SOUND_RATE);
    PutU32(f, SOUND_RATE * block);
    PutU16(f, block);
    PutU16(f, 16);
    std::fwrite("data", 1, 4, f);
    PutU32(f, data);
}

void PutSamples(std::FILE* f, const std::vector<int16_t>& samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        PutU16(f, uint16_t(samples[i]));
}

int Usage()
{
    std::fputs("usage: vusk-tool play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx FILE.wav]\n", stderr);
    return 1;
}

}  // namespace

int CmdPlay(int argc, char** argv)
{
    const char* module = nullptr;
    const char* wav = nullptr;
    const char* sfx_name = nullptr;
    double seconds = kDefaultSeconds;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--wav") && has_value) {
            wav = argv[++i];
        } else if (!std::strcmp(argv[i], "--sfx") && has_value) {
            sfx_name = argv[++i];
        } else if (!std::strcmp(argv[i], "--seconds") && has_value) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end || !(seconds > 0 && seconds <= kMaxSeconds)) {
                std::fprintf(stderr, "vusk-tool play: --seconds wants a number above 0, at most %g\n", kMaxSeconds);
                return 1;
            }
        } else if (argv[i][0] == '-' || module) {
            return Usage();
        } else {
            module = argv[i];
        }
    }
    if (!module)
        return Usage();

    StackheapInit(0);
    InitSoundOffline();
    sfx_t effect;
    if (sfx_name) {
        std::ifstream in(sfx_name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "vusk-tool play: cannot read %s\n", sfx_name);
            return 1;
        }
        if (!LoadSfxBytes(effect, bytes)) {
            std::fprintf(stderr, "vusk-tool play: %s: not an 8-bit mono WAV\n", sfx_name);
            return 1;
        }
    }
    if (!StartMusicPath(module)) {
        std::fprintf(stderr, "vusk-tool play: %s: cannot load the module\n", module);
        CloseSound();
        return 1;
    }
    const int channels = sfx_channel;
    if (sfx_name)
        PlaySfxOnChannel(effect, sfx_channel);

    std::FILE* out = nullptr;
    const auto frames = uint32_t(std::lround(seconds * SOUND_RATE));
    if (wav) {
        out = std::fopen(wav, "wb");
        if (!out) {
            std::fprintf(stderr, "vusk-tool play: cannot write %s\n", wav);
            CloseSound();
            return 1;
        }
        WriteWavHeader(out, frames);
    }
    const int32_t ticks_before = ticks;
    std::vector<int16_t> buf(size_t(SOUND_RATE) * SOUND_CHANNELS);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min<uint32_t>(frames - done, SOUND_RATE);
        RenderSound(std::span<int16_t>(buf.data(), size_t(n) * SOUND_CHANNELS));
        if (out)
            PutSamples(out, buf, size_t(n) * SOUND_CHANNELS);
        done += n;
    }
    const int32_t ticks_done = ticks - ticks_before;
    const int bpm = MusicBpm();
    StopMusic();
    CloseSound();
    FreeSfx(effect);
    if (out && std::fclose(out) != 0) {
        std::fprintf(stderr, "vusk-tool play: error writing %s\n", wav);
        return 1;
    }
    std::printf("channels: %d\nticks: %d\nbpm: %d\n", channels, int(ticks_done), bpm);
    return 0;
}
