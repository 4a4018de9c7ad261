#include "sound/sound.h"

#include <SDL.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#if defined(__EMSCRIPTEN__)
#include <emscripten/eventloop.h>
#endif

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "platform/platform.h"
#include "shell/settings.h"
#include "sound/wav.h"

std::atomic<int32_t> ticks{0};
int module_playing = 0;
int sfx_channel = 0;
sfx_t sfx_article, sfx_page, sfx_back;

namespace {

constexpr int kDefaultBpm = 125;
constexpr int kStereoSeparation = 70;  // percent of full left/right panning kept
// Frames of one music-player tick: rate * 5 / (2 * bpm), 882 at tempo 125.
constexpr int TickFrames(int bpm) { return SOUND_RATE * 5 / (2 * bpm); }

constexpr int kMaxChannels = XMP_MAX_CHANNELS + 1;  // the module's, plus one for effects
constexpr int kMaxSamples = 32;                     // effect samples the mixer can hold
constexpr int kMaxTickSamples = XMP_MAX_FRAMESIZE;  // int16 values of the longest tick
constexpr int kChunkFrames = 1024;                  // frames mixed per pass of the inner loops
constexpr int kFullVolume = 64;
// libxmp mixes a full-volume, centred channel at a quarter of full scale; the
// effect channel uses the same level, so it sits in the mix as one channel more.
constexpr int kChannelLevelDiv = 4;
constexpr int kBytesPerFrame = SOUND_CHANNELS * int(sizeof(int16_t));

// How far ahead of the listener the output device is kept filled, and how much
// a silent device catches up at most after a stall (a real device would have
// run dry and lost that time as well).
constexpr int kLatencyFrames = SOUND_RATE * 60 / 1000;
constexpr int kDeviceBufferFrames = 512;
#if defined(__EMSCRIPTEN__)
// The browser's audio runs on the page's one thread: a larger buffer lets a
// long frame pass without a gap.
constexpr int kWebDeviceFrames = 1024;
constexpr bool kWaveMixesInCallback = true;
#else
constexpr bool kWaveMixesInCallback = false;
#endif
constexpr int kMaxCatchUpFrames = SOUND_RATE;

char sfx_problem[160] = "";  // why the last LoadSfx failed

enum class device_t { none, wave, no_sound, offline };

struct voice_t {
    int sample = 0;     // slot + 1 in the sample table; 0 = silent
    uint64_t pos = 0;   // position in samples, 32.32 fixed point
    uint64_t step = 0;  // source samples per output frame, 32.32
    int volume = 0;     // 0..64
    int pan = 0;        // -64 left .. 0 centre .. 64 right
};

struct sample_slot_t {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
};

// Everything the player thread and the main thread share, behind `lock`.
struct mixer_t {
    std::mutex lock;
    device_t device = device_t::none;
    SDL_AudioDeviceID sdl = 0;
    uint64_t clock_ms = 0;  // no-sound device: elapsed monotonic ms
    uint32_t clock_last = 0;
    uint64_t frames_done = 0;  // no-sound device: frames mixed against the clock

    xmp_context music = nullptr;  // the playing module's player, null = none
    int music_channels = 0;
    int open_channels = 0;
    int bpm = kDefaultBpm;
    int master = kFullVolume;

    // The current tick's stretch of music: tick_len frames, of which tick_pos
    // are mixed; silent when tick_music is false.
    std::array<int16_t, kMaxTickSamples> tick_audio{};
    int tick_len = TickFrames(kDefaultBpm);
    int tick_pos = 0;
    bool tick_music = false;

    std::array<voice_t, kMaxChannels> voices{};
    std::array<sample_slot_t, kMaxSamples> samples{};
};

mixer_t g;

#if !defined(__EMSCRIPTEN__)
std::thread player;
std::atomic<int> stop_flag{0};
#endif
std::atomic<bool> player_running{false};
int poll_sleep_ms = 0;

// Stops every voice and opens `count` channels (clamped to the table).
void OpenChannelsLocked(int count)
{
    g.voices.fill(voice_t{});
    g.open_channels = std::clamp(count, 0, kMaxChannels);
}

// A music-player tick is due: count it and fetch the music of the next one.
void NextTickLocked()
{
    ticks.fetch_add(1, std::memory_order_relaxed);
    g.tick_pos = 0;
    g.tick_music = false;
    if (g.music) {
        xmp_frame_info fi;
        if (xmp_play_frame(g.music) == 0) {
            xmp_get_frame_info(g.music, &fi);
            if (fi.bpm > 0) g.bpm = fi.bpm;
            const int values = std::min(fi.buffer_size / int(sizeof(int16_t)), kMaxTickSamples);
            const int frames = values / SOUND_CHANNELS;
            if (frames > 0 && fi.buffer) {
                std::memcpy(g.tick_audio.data(), fi.buffer, size_t(frames) * SOUND_CHANNELS * sizeof(int16_t));
                g.tick_len = frames;
                g.tick_music = true;
                return;
            }
        }
    }
    // No module, or it has nothing more to give: a silent tick at the tempo.
    g.tick_len = std::max(1, TickFrames(std::max(g.bpm, 1)));
}

// Adds one voice's next `frames` frames to acc (interleaved L, R).
void MixVoiceLocked(voice_t& v, int32_t* acc, int frames)
{
    const sample_slot_t& s = g.samples[size_t(v.sample - 1)];
    const uint8_t* d = s.data.get();
    const uint64_t len = s.length;
    const int32_t gain_l = std::min(kFullVolume, kFullVolume - v.pan) * v.volume;
    const int32_t gain_r = std::min(kFullVolume, kFullVolume + v.pan) * v.volume;
    for (int i = 0; i < frames; ++i) {
        const uint64_t idx = v.pos >> 32;
        if (idx >= len) {
            v.sample = 0;  // played once: done
            return;
        }
        const int32_t s0 = int32_t(d[idx]) - SILENCE_8BIT;
        const int32_t s1 = idx + 1 < len ? int32_t(d[idx + 1]) - SILENCE_8BIT : s0;
        const int32_t frac = int32_t((v.pos >> 16) & 0xFFFF);
        // 8-bit sample to the 16-bit range, interpolated linearly.
        const int32_t value = (s0 * 65536 + (s1 - s0) * frac) >> 8;
        acc[2 * i] += value * gain_l / (kFullVolume * kFullVolume * kChannelLevelDiv);
        acc[2 * i + 1] += value * gain_r / (kFullVolume * kFullVolume * kChannelLevelDiv);
        v.pos += v.step;
    }
}

// The mixer: `frames` output frames of music and effects at master volume.
void MixLocked(int16_t* out, int frames)
{
    std::array<int32_t, kChunkFrames * SOUND_CHANNELS> acc;
    while (frames > 0) {
        if (g.tick_pos >= g.tick_len) NextTickLocked();
        const int n = std::min({frames, g.tick_len - g.tick_pos, kChunkFrames});
        if (g.tick_music)
            for (int i = 0; i < n * SOUND_CHANNELS; ++i)
                acc[size_t(i)] = g.tick_audio[size_t(g.tick_pos * SOUND_CHANNELS + i)];
        else
            std::fill_n(acc.begin(), n * SOUND_CHANNELS, 0);
        for (voice_t& v : g.voices)
            if (v.sample) MixVoiceLocked(v, acc.data(), n);
        for (int i = 0; i < n * SOUND_CHANNELS; ++i)
            out[i] = int16_t(std::clamp(acc[size_t(i)] * g.master / kFullVolume, -32768, 32767));
        out += n * SOUND_CHANNELS;
        frames -= n;
        g.tick_pos += n;
    }
}

void ResetMixerLocked()
{
    OpenChannelsLocked(0);
    g.music_channels = 0;
    g.bpm = kDefaultBpm;
    // The first tick is due at once, so a render of one second counts 50.
    g.tick_len = TickFrames(kDefaultBpm);
    g.tick_pos = g.tick_len;
    g.tick_music = false;
    g.master = kFullVolume;
}

// Ends the program on a failure of the output during playback.
[[noreturn]] void SoundFatal(const char* what)
{
    std::fprintf(stderr, "Sound error: %s\n", what);
    std::fflush(stderr);
    std::_Exit(255);
}

// SDL's audio subsystem. In the browser its audio alone: SDL's subsystem
// start would bring its video, events and game controllers into the
// program, which the page does without.
#if defined(__EMSCRIPTEN__)
bool audio_started = false;
bool AudioStarted() { return audio_started; }
bool StartAudio() { return audio_started = audio_started || SDL_AudioInit(nullptr) == 0; }
void StopAudio()
{
    if (audio_started) SDL_AudioQuit();
    audio_started = false;
}
#else
bool AudioStarted() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }
bool StartAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void StopAudio()
{
    if (AudioStarted()) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
#endif

// The wave device is present when SDL has an audio system with at least one
// output device. Leaves the audio subsystem initialised when it is.
bool DetectWave()
{
    if (!StartAudio()) return false;
    if (SDL_GetNumAudioDevices(0) >= 1) return true;
    StopAudio();
    return false;
}

bool OpenWave()
{
    if (!AudioStarted() && !StartAudio()) return false;
    SDL_AudioSpec want{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = SOUND_CHANNELS;
    want.samples = kDeviceBufferFrames;
#if defined(__EMSCRIPTEN__)
    // No player thread in the browser: the page's audio asks for samples as
    // it plays, and they are mixed then.
    want.samples = kWebDeviceFrames;
    want.callback = [](void*, Uint8* stream, int len) {
        std::lock_guard<std::mutex> hold(g.lock);
        MixLocked(reinterpret_cast<int16_t*>(stream), len / kBytesPerFrame);
    };
#endif
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) return false;
    SDL_PauseAudioDevice(dev, 0);
    std::lock_guard<std::mutex> hold(g.lock);
    g.sdl = dev;
    g.device = device_t::wave;
    return true;
}

bool OpenNoSound()
{
    std::lock_guard<std::mutex> hold(g.lock);
    g.device = device_t::no_sound;
    g.clock_last = PlatformMillis();
    g.clock_ms = 0;
    g.frames_done = 0;
    return true;
}

// Device choice of the start-up: the wave device when present, else the
// no-sound device. `found` keeps the choice for a retry.
bool InitAuto(device_t& found)
{
    found = DetectWave() ? device_t::wave : device_t::no_sound;
    return found == device_t::wave ? OpenWave() : OpenNoSound();
}

bool InitDevice(device_t d) { return d == device_t::wave ? OpenWave() : OpenNoSound(); }

void CloseDevice()
{
    SDL_AudioDeviceID dev = 0;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        dev = g.sdl;
        g.sdl = 0;
        g.device = device_t::none;
    }
    if (dev) SDL_CloseAudioDevice(dev);
    StopAudio();
}

void FreePlayer(xmp_context ctx)
{
    if (!ctx) return;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// Mixes `frames` frames in chunks and hands each to `sink`.
template <typename Sink>
void MixInto(int frames, Sink sink)
{
    std::array<int16_t, kChunkFrames * SOUND_CHANNELS> buf;
    while (frames > 0) {
        const int n = std::min(frames, kChunkFrames);
        {
            std::lock_guard<std::mutex> hold(g.lock);
            MixLocked(buf.data(), n);
        }
        sink(buf.data(), n);
        frames -= n;
    }
}

#if !defined(__EMSCRIPTEN__)
void PlayerThread()
{
    PlatformRaiseThreadPriority();
    while (!stop_flag.load()) {
        PollSound();
        PlatformSleep(poll_sleep_ms);
    }
    stop_flag.store(0);  // the handshake: the last act of the thread
}
#endif

// Gives the mixer its own copy of the samples. Returns the handle, 0 when full.
int AddSample(const uint8_t* data, uint32_t length)
{
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.device == device_t::none) return 0;
    for (size_t i = 0; i < g.samples.size(); ++i) {
        sample_slot_t& s = g.samples[i];
        if (s.data) continue;
        s.data.reset(new (std::nothrow) uint8_t[length]);
        if (!s.data) return 0;
        std::memcpy(s.data.get(), data, length);
        s.length = length;
        return int(i) + 1;
    }
    return 0;
}

// The loader's common tail: hand the samples to the mixer.
int FinishSfx(sfx_t& effect)
{
    effect.handle = AddSample(effect.data, effect.length);
    return effect.handle != 0;
}

const char* music_problem = "";

// The words for a failed module load.
const char* LoadProblem(int code)
{
    switch (code) {
    case -XMP_ERROR_FORMAT:
        return "not a module format the player knows";
    case -XMP_ERROR_LOAD:
        return "damaged module (it cannot be loaded)";
    case -XMP_ERROR_DEPACK:
        return "packed module that cannot be unpacked";
    case -XMP_ERROR_SYSTEM:
        return "cannot be read";
    default:
        return "the module cannot be loaded";
    }
}

int StartModule(const char* path)
{
    xmp_context ctx = xmp_create_context();
    if (!ctx) {
        music_problem = "out of memory";
        return 0;
    }
    if (const int code = xmp_load_module(ctx, path); code != 0) {
        music_problem = LoadProblem(code);
        xmp_free_context(ctx);
        return 0;
    }
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    const int channels = mi.mod ? mi.mod->chn : 0;
    if (channels < 1 || channels > XMP_MAX_CHANNELS || xmp_start_player(ctx, SOUND_RATE, 0) != 0) {
        music_problem = channels < 1 || channels > XMP_MAX_CHANNELS ? "module without a playable channel count"
                                                                    : "the player does not start";
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        return 0;
    }
    // libxmp pans the channels of formats without pan settings (MOD, and
    // S3M and IT by their channel sides) hard left and right; common players
    // narrow that, which also keeps two loud channels on one side from
    // clipping. The same separation for every format.
    xmp_set_player(ctx, XMP_PLAYER_MIX, kStereoSeparation);
    {
        std::lock_guard<std::mutex> hold(g.lock);
        g.music = ctx;
        g.music_channels = channels;
        OpenChannelsLocked(channels + 1);
    }
    sfx_channel = channels;
    return 1;
}

}  // namespace

int InitSound(int no_sound)
{
    {
        std::lock_guard<std::mutex> hold(g.lock);
        ResetMixerLocked();
    }
    if (no_sound) {
        if (!OpenNoSound()) {
            PlatformMessageBox("Can't init NoSound!", "Error", MB_KIND_OK);
            return 0;
        }
    } else {
        device_t found = device_t::no_sound;
        bool ok = InitAuto(found);
        while (!ok) {
            const int answer =
                PlatformMessageBox("Sounddevice in use.\nClick OK to retry or CANCEL to start\nwithout sound.", "Error",
                                   MB_KIND_OKCANCEL_ERROR);
            if (answer == MB_ANSWER_OK) {
                ok = InitDevice(found);
                continue;
            }
            StopAudio();
            if (!OpenNoSound()) {
                PlatformMessageBox("Can't init NoSound!", "Error", MB_KIND_OK);
                return 0;
            }
            ok = true;
        }
    }
    StartPlayThread(1000 / 50 / 2);
    return 1;
}

int InitSoundOffline()
{
    std::lock_guard<std::mutex> hold(g.lock);
    ResetMixerLocked();
    g.device = device_t::offline;
    return 1;
}

void CloseSound()
{
    StopPlayThread();
    xmp_context ctx = nullptr;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        ctx = g.music;
        g.music = nullptr;
        ResetMixerLocked();
        for (sample_slot_t& s : g.samples) s = sample_slot_t{};
    }
    FreePlayer(ctx);
    CloseDevice();
    module_playing = 0;
    sfx_channel = 0;
}

char music_file[80];

int StartMusic() { return StartMusicFile(music_on ? music_file : ""); }

int StartMusicFile(const char* file)
{
    if (module_playing) return 1;
    module_playing = 1;
    music_problem = "";
    if (file && *file) {
        char path[1024];
        if (!FindFileNoCase(file, path, sizeof path)) {
            music_problem = "not found";
            return 0;
        }
        return StartModule(path);
    }
    {
        std::lock_guard<std::mutex> hold(g.lock);
        OpenChannelsLocked(1);
    }
    sfx_channel = 0;
    return 1;
}

int StartMusicPath(const char* path)
{
    if (module_playing) return 1;
    module_playing = 1;
    music_problem = "";
    if (!path || !*path) {
        music_problem = "no file named";
        return 0;
    }
    return StartModule(path);
}

const char* MusicProblem() { return music_problem; }

void StopMusic()
{
    if (!module_playing) return;
    module_playing = 0;
    xmp_context ctx = nullptr;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        ctx = g.music;
        g.music = nullptr;
        g.music_channels = 0;
        g.bpm = kDefaultBpm;
        // The rest of the tick already fetched is dropped with the module.
        g.tick_music = false;
        OpenChannelsLocked(1);
    }
    FreePlayer(ctx);
    sfx_channel = 0;
}

int LoadSfx(sfx_t& effect, const char* name)
{
    pFILE* f = pfopen(name, "rb");
    if (!f) {
        std::snprintf(sfx_problem, sizeof sfx_problem, "not found");
        return 0;
    }
    // The chunks around the samples are small; a file is read as far as the
    // longest effect and a generous room for them reach.
    data_bytes_t file;
    int loaded = 0;
    if (!ReadDataHandle(f, WAV_MAX_SAMPLES + MAX_DATA_FILE / 4, &file))
        std::snprintf(sfx_problem, sizeof sfx_problem, "out of memory");
    else
        loaded = LoadSfxBytes(effect, file.bytes);  // a member's bytes live as long as its handle
    pfclose(f);
    return loaded;
}

int LoadSfxBytes(sfx_t& effect, std::span<const uint8_t> file)
{
    wav_info_t wav;
    if (!ReadWav(file, &wav)) {
        std::snprintf(sfx_problem, sizeof sfx_problem, "%s", WavProblem());
        return 0;
    }
    auto* data = static_cast<uint8_t*>(StackheapAlloc(wav.length));
    if (!data) {
        std::snprintf(sfx_problem, sizeof sfx_problem, "out of memory");
        return 0;
    }
    DecodeWav(wav, data);
    effect.rate = wav.rate;
    effect.data = data;
    effect.length = wav.length;
    sfx_problem[0] = 0;
    if (FinishSfx(effect)) return 1;
    std::snprintf(sfx_problem, sizeof sfx_problem, "the mixer holds no more effects");
    return 0;
}

const char* SfxLoadProblem() { return sfx_problem; }

void FreeSfx(sfx_t& effect)
{
    if (!effect.data) return;
    StackheapFree(effect.data);
    effect.data = nullptr;
}

void PlaySfx(const sfx_t& effect)
{
    if (sfx_on) PlaySfxOnChannel(effect, sfx_channel);
}

void PlaySfxOnChannel(const sfx_t& effect, int channel)
{
    if (!effect.data) return;
    std::lock_guard<std::mutex> hold(g.lock);
    if (channel < 0 || channel >= g.open_channels) return;  // the channel is not open: the sequence ends silently
    voice_t& v = g.voices[size_t(channel)];
    v.sample = 0;  // stop what sounds there
    if (effect.handle < 1 || effect.handle > kMaxSamples || !g.samples[size_t(effect.handle - 1)].data) return;
    v.pos = 0;
    v.step = (uint64_t(effect.rate) << 32) / SOUND_RATE;
    v.volume = kFullVolume;
    v.pan = 0;
    v.sample = effect.handle;
}

#if defined(__EMSCRIPTEN__)
// The browser has no threads: the wave device mixes in its callback, and the
// no-sound device is polled by a timer of the page instead.
namespace {
long poll_timer = 0;
}  // namespace

void StartPlayThread(int ms)
{
    if (player_running) return;
    poll_sleep_ms = ms;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        if (g.device != device_t::no_sound) return;
    }
    poll_timer = emscripten_set_interval([](void*) { PollSound(); }, ms, nullptr);
    player_running = true;
}

void StopPlayThread()
{
    if (!player_running) return;
    emscripten_clear_interval(poll_timer);
    player_running = false;
}
#else
void StartPlayThread(int ms)
{
    if (player_running) return;
    poll_sleep_ms = ms;
    stop_flag.store(0);
    try {
        player = std::thread(PlayerThread);
    } catch (const std::system_error&) {
        std::fputs("StartPlayThread: Couldn't create player thread!\n", stderr);
        std::fflush(stderr);
        std::_Exit(255);
    }
    player_running = true;
}

void StopPlayThread()
{
    if (!player_running) return;
    stop_flag.store(1);
    while (stop_flag.load()) PlatformSleep(std::max(poll_sleep_ms / 2, 1));
    player.join();
    player_running = false;
}
#endif

void PollSound()
{
    device_t device;
    SDL_AudioDeviceID dev;
    int frames = 0;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        device = g.device;
        dev = g.sdl;
        if (device == device_t::no_sound) {
            const uint32_t now = PlatformMillis();
            g.clock_ms += uint32_t(now - g.clock_last);
            g.clock_last = now;
            const uint64_t due = g.clock_ms * SOUND_RATE / 1000;
            if (due - g.frames_done > uint64_t(kMaxCatchUpFrames)) g.frames_done = due - kMaxCatchUpFrames;
            frames = int(due - g.frames_done);
            g.frames_done = due;
        }
    }
    if (device == device_t::no_sound) {
        MixInto(frames, [](const int16_t*, int) {});
    } else if (device == device_t::wave && !kWaveMixesInCallback) {
        const int queued = int(SDL_GetQueuedAudioSize(dev)) / kBytesPerFrame;
        const int target = kLatencyFrames - kDeviceBufferFrames;
        if (queued < target)
            MixInto(target - queued, [dev](const int16_t* buf, int n) {
                if (SDL_QueueAudio(dev, buf, uint32_t(n * kBytesPerFrame)) != 0) SoundFatal(SDL_GetError());
            });
    }
}

void SetMasterVolume(int volume)
{
    std::lock_guard<std::mutex> hold(g.lock);
    g.master = std::clamp(volume, 0, kFullVolume);
}

int MasterVolume()
{
    std::lock_guard<std::mutex> hold(g.lock);
    return g.master;
}

void RenderSound(std::span<int16_t> out)
{
    const int frames = int(out.size() / SOUND_CHANNELS);
    int16_t* at = out.data();
    MixInto(frames, [&at](const int16_t* buf, int n) {
        std::memcpy(at, buf, size_t(n) * SOUND_CHANNELS * sizeof(int16_t));
        at += n * SOUND_CHANNELS;
    });
}

int MusicBpm()
{
    std::lock_guard<std::mutex> hold(g.lock);
    return g.bpm;
}

int SoundIsSilent()
{
    std::lock_guard<std::mutex> hold(g.lock);
    return g.device != device_t::wave;
}
