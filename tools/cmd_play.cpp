// vusk-tool play: plays a music module (and optionally an effect at its
// start) through the audio device, or renders it offline into a WAV, always
// through the magazine's own mixer, so that an editor hears and measures
// exactly what the magazine plays.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "data/stackheap.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "sound/sound.h"
#include "tools/cli.h"
#include "tools/commands.h"

namespace {

constexpr double kMaxSeconds = 3600;
constexpr double kDefaultSeconds = 10;

// WAV numbers are little-endian. Writing byte by byte gives that order on any host: 0x1234 goes
// out as 34, then 12.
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
    // One frame is a 16-bit sample for each channel, so block is the size of a frame in bytes.
    const uint32_t block = SOUND_CHANNELS * 2;
    const uint32_t data = frames * block;
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows this field: the 44 header bytes less the first 8, which is
    // 36, plus the samples.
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

// The count is in samples, not frames, so callers multiply by the channels. The cast keeps the bit
// pattern: -1 becomes 0xFFFF.
void PutSamples(std::FILE* f, const std::vector<int16_t>& samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) PutU16(f, uint16_t(samples[i]));
}

// The module's length (first sequence) in milliseconds, 0 when unknown.
int ModuleLengthMs(const char* path)
{
    // A context of its own is loaded just to read the duration, and is freed on the failed load
    // too.
    xmp_context ctx = xmp_create_context();
    if (!ctx) return 0;
    int ms = 0;
    if (xmp_load_module(ctx, path) == 0) {
        xmp_module_info mi;
        xmp_get_module_info(ctx, &mi);
        // seq_data points into the loaded module, so the duration is copied out before the module
        // is released.
        if (mi.num_sequences > 0 && mi.seq_data) ms = mi.seq_data[0].duration;
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return ms;
}

// The handler does nothing but set this flag, which is all a signal handler may portably do here.
// PlayLive polls it about every 100 ms.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void OnInterrupt(int) { interrupted = 1; }

// Minutes are not folded into hours: 125000 ms gives "2:05" and a full hour gives "60:00".
std::string Clock(int ms)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", ms / 60000, ms / 1000 % 60);
    return buf;
}

// Plays through the audio device until the end (or `seconds`) or Ctrl+C,
// with a progress line.
int PlayLive(const char* module, double seconds, const sfx_t* effect)
{
    if (SoundIsSilent()) ToolSay("no audio device: playing silently");
    if (!StartMusicPath(module)) {
        ToolSay(std::string(module) + ": cannot load the module");
        CloseSound();
        return 1;
    }
    if (effect) PlaySfxOnChannel(*effect, sfx_channel);
    const int length = ModuleLengthMs(module);
    // An explicit time wins, then the module's own length, then one hour when the length is
    // unknown. For example, --seconds 2.5 gives a limit of 2500 ms.
    const int limit = seconds > 0 ? int(seconds * 1000) : length > 0 ? length : 3600 * 1000;
    const int channels = sfx_channel;
    // Cleared before the handler is installed, so that a Ctrl+C arriving right after it is not
    // lost.
    interrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    const uint32_t start = PlatformMillis();
    int elapsed = 0;
    while (!interrupted && elapsed < limit) {
        PlatformSleep(100);
        // The unsigned subtraction stays right if the millisecond counter wraps. The clamp keeps
        // the last progress line from running past the limit.
        elapsed = std::min<int>(int(PlatformMillis() - start), limit);
        // The carriage return redraws the same line, and the trailing spaces cover what a longer
        // one left behind. With no newline, the flush after it is needed to make it appear.
        std::printf("\r%s / %s  %d channels  %d BPM   ", Clock(elapsed).c_str(),
                    length > 0 ? Clock(length).c_str() : "?", channels, MusicBpm());
        std::fflush(stdout);
    }
    std::printf("\n%s\n", interrupted ? "stopped" : "end");
    // From here on Ctrl+C ends the program in the usual way, since nothing polls the flag any
    // more.
    std::signal(SIGINT, SIG_DFL);
    StopMusic();
    CloseSound();
    return 0;
}

}  // namespace

// Both ways of playing share the option checks and the loading of the effect. The live way then
// leaves everything to PlayLive, which closes the sound itself on success and failure. The WAV way
// starts, renders and closes here.
int CmdPlay(int argc, char** argv)
{
    tool_scope_t scope("play");
    static constexpr cli_option_t options[] = {{"--wav", true}, {"--sfx", true}, {"--seconds", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which module?");
    const char* module = args.positional[0].c_str();
    const char *wav = args.Get("--wav"), *sfx_name = args.Get("--sfx");
    // The option check refuses 0, so 0 can safely mean "not given". Live that plays to the end;
    // for a WAV it becomes kDefaultSeconds.
    double seconds = 0;  // 0: the default
    if (const char* s = args.Get("--seconds");
        s && (!ParseFinite(s, &seconds) || !(seconds > 0 && seconds <= kMaxSeconds)))
        return UsageError(std::string("--seconds '") + s + "': a number above 0, at most 3600");

    StackheapInit(0);
    if (wav) {
        InitSoundOffline();
    } else {
        PlatformInit();  // for the message box the sound kit may ask with
        if (!InitSound(0)) return ToolFail("the sound kit does not start");
    }
    sfx_t effect;
    if (sfx_name) {
        std::vector<uint8_t> bytes;
        if (ReadPlainFile(sfx_name, &bytes) != PLAIN_READ_OK) {
            ToolSay(std::string("cannot read ") + sfx_name);
            CloseSound();
            return 1;
        }
        if (!LoadSfxBytes(effect, bytes)) {
            ToolSay(std::string(sfx_name) + ": " + SfxLoadProblem());
            CloseSound();
            return 1;
        }
    }
    if (!wav) {
        const int status = PlayLive(module, seconds, sfx_name ? &effect : nullptr);
        FreeSfx(effect);
        return status;
    }
    if (seconds == 0) seconds = kDefaultSeconds;
    if (!StartMusicPath(module)) {
        ToolSay(std::string(module) + ": cannot load the module");
        CloseSound();
        return 1;
    }
    const int channels = sfx_channel;
    if (sfx_name) PlaySfxOnChannel(effect, sfx_channel);

    // The length is fixed before rendering, so the header can be written complete and needs no
    // patching afterwards.
    const auto frames = uint32_t(std::lround(seconds * SOUND_RATE));
    std::FILE* out = std::fopen(wav, "wb");
    if (!out) {
        ToolSay(std::string("cannot write ") + wav);
        CloseSound();
        return 1;
    }
    WriteWavHeader(out, frames);
    const int32_t ticks_before = ticks;
    // The buffer holds one second. For 2.5 seconds the loop renders two full buffers and then half
    // of one.
    std::vector<int16_t> buf(size_t(SOUND_RATE) * SOUND_CHANNELS);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min<uint32_t>(frames - done, SOUND_RATE);
        RenderSound(std::span<int16_t>(buf.data(), size_t(n) * SOUND_CHANNELS));
        PutSamples(out, buf, size_t(n) * SOUND_CHANNELS);
        done += n;
    }
    const int32_t ticks_done = ticks - ticks_before;
    // The tempo and the tick count are read while the music is still loaded, before StopMusic.
    const int bpm = MusicBpm();
    StopMusic();
    CloseSound();
    // The effect is freed after the mixer is closed, the same order as on the live path.
    FreeSfx(effect);
    // Closing flushes the last buffered bytes, so a failure at that point, such as a full disk, is
    // reported.
    if (std::fclose(out) != 0) {
        return ToolFail(std::string("error writing ") + wav);
    }
    std::printf("channels: %d\nticks: %d\nbpm: %d\n", channels, int(ticks_done), bpm);
    return 0;
}
