// The mixer core is driven offline (RenderSound) so that ticks and audio are
// exact; one loose real-time check covers the no-sound device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/stackheap.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/settings.h"
#include "sound/sound.h"
#include "tests/portable.h"
#include "tests/sound/xm_writer.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Lengths count frames of one left and one right sample: kSecond / 10 is 4,410 frames, or 8,820
// samples.
constexpr int kSecond = SOUND_RATE;  // frames

// RenderSound fills the buffer and moves ticks and playing sounds on by that much, so a second
// call carries on where the first ended. Nothing moves between calls.
std::vector<int16_t> Render(int frames)
{
    std::vector<int16_t> out(size_t(frames) * SOUND_CHANNELS);
    RenderSound(out);
    return out;
}

// Covers both channels and both signs. The sample is widened to int before abs, as -32768 has no
// positive int16_t counterpart.
int Peak(const std::vector<int16_t>& v)
{
    int peak = 0;
    for (int16_t s : v) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Frames (from the start) whose left sample is not zero.
int SoundingFrames(const std::vector<int16_t>& v)
{
    int n = 0;
    // A zero inside the sound is not counted, so the tests that use this count play effects of one
    // constant value away from the centre.
    for (size_t i = 0; i < v.size(); i += SOUND_CHANNELS) n += v[i] != 0;
    return n;
}

// Gives a test an offline mixer of its own, a temp folder for its modules and effects, and two
// effects that are freed for it afterwards.
class Sound : public ::testing::Test {
protected:
    void SetUp() override
    {
        StackheapInit(0);
        ASSERT_TRUE(dir_.made());
        // Some tests switch these settings off and do not put them back, so they are set again
        // here.
        sfx_on = 1;
        music_on = 1;
        ASSERT_EQ(InitSoundOffline(), 1);
    }
    // The effects are freed last, once the mixer that may still be playing their samples is
    // closed. FreeSfx also sees effects that a test did not load.
    void TearDown() override
    {
        StopMusic();
        CloseSound();
        for (sfx_t* e : {&a_, &b_}) FreeSfx(*e);
    }
    // Writes an XM into the temp dir and returns its path.
    std::string Module(const xm_song_t& song, const char* name = "tune.xm")
    {
        const std::string path = (dir_ / name).string();
        support::WriteFile(path, MakeXM(song));
        return path;
    }
    // An effect of `count` samples of one value at `rate`.
    void Effect(sfx_t& e, uint32_t rate, uint8_t value, size_t count)
    {
        const auto wav = support::WavFile(rate, 1, 8, std::vector<uint8_t>(count, value));
        // An ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_EQ(LoadSfxBytes(e, wav), 1);
    }

    support::temp_folder_t dir_{"vusk-sound", true};
    sfx_t a_, b_;
};

// A module that sounds from its first row: the square-wave instrument loops, so one note at full
// volume (0x10 + 64) holds without further cells.
xm_song_t NoteModule()
{
    xm_song_t s;
    s.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .volume = 0x50});
    return s;
}

// --- ticks follow the module's tempo ---------------------------------------

TEST_F(Sound, TicksFollowTempo)
{
    struct tick_case_t {
        const char* what;
        int header_bpm;
        int change_row;  // row with the tempo effect F-FA (250), -1 = none
        int seconds;
        int expected_ticks;
        int end_bpm;
    };
    // A tempo of 125 makes 50 ticks a second, 44100 / 50 = 882 frames each; 250 halves that to
    // 441. The last case spends 24 * 882 = 21168 of its 88200 frames at the old tempo, and the
    // other 67032 give 152 ticks, 176 in all.
    const tick_case_t cases[] = {
        {"no module: 50 per second", 0, -1, 2, 100, 125},
        {"tempo 125", 125, -1, 2, 100, 125},
        {"tempo 250 from the header", 250, -1, 1, 100, 250},
        // 24 ticks (rows 0-3 at speed 6) of 882 frames, then 441 frames a tick.
        {"tempo change at row 4", 125, 4, 2, 24 + (2 * kSecond - 24 * 882) / 441, 250},
    };
    for (const tick_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // The mixer is reopened so that a case does not inherit the tempo, or a part-played tick,
        // of the one before.
        StopMusic();
        CloseSound();
        ASSERT_EQ(InitSoundOffline(), 1);
        if (c.header_bpm) {
            xm_song_t song = NoteModule();
            song.bpm = c.header_bpm;
            // Effect F sets the tempo for parameters from 0x20 up and the ticks per row below
            // that, so 0xFA is a tempo.
            if (c.change_row >= 0)
                song.cells.push_back({.row = c.change_row, .channel = 1, .effect = 0x0F, .param = 0xFA});
            ASSERT_EQ(StartMusicPath(Module(song).c_str()), 1);
        } else {
            // This start plays no module but still opens a channel, which is how other tests get
            // to hear effects alone.
            ASSERT_EQ(StartMusicFile(""), 1);
        }
        const int32_t before = ticks;
        Render(c.seconds * kSecond);
        // A tick may straddle the start or the end of the render, which is worth one tick either
        // way.
        EXPECT_NEAR(ticks - before, c.expected_ticks, 1);
        EXPECT_EQ(MusicBpm(), c.end_bpm);
    }
}

// --- channels -------------------------------------------------------------

TEST_F(Sound, EffectChannelIsTheModulesChannelCountThenZero)
{
    Effect(a_, SOUND_RATE, 0xFF, 100);
    // Before any StartMusic no channel is open: nothing sounds.
    PlaySfxOnChannel(a_, 0);
    EXPECT_EQ(Peak(Render(200)), 0);

    support::WriteFile(dir_ / "Tune.XM", MakeXM(xm_song_t{}));  // 8 silent channels
    std::strcpy(music_file, "tune.xm");                         // found ignoring letter case
    ASSERT_EQ(StartMusic(), 1);
    EXPECT_EQ(module_playing, 1);
    // The module's own channels are 0 to 7, so effects get the next one and do not cut into the
    // music.
    EXPECT_EQ(sfx_channel, 8);
    EXPECT_EQ(StartMusic(), 1) << "already playing: nothing happens";
    PlaySfx(a_);
    // The module has no notes, so the frames counted come from the effect alone.
    EXPECT_EQ(SoundingFrames(Render(200)), 100);

    StopMusic();
    EXPECT_EQ(module_playing, 0);
    EXPECT_EQ(sfx_channel, 0);
    PlaySfxOnChannel(a_, 8);  // closed now
    EXPECT_EQ(Peak(Render(200)), 0);
    PlaySfx(a_);
    EXPECT_EQ(SoundingFrames(Render(200)), 100);

    // F1 twice: the module is loaded again.
    ASSERT_EQ(StartMusic(), 1);
    EXPECT_EQ(sfx_channel, 8);

    // Music off: one channel for effects, no module.
    StopMusic();
    music_on = 0;
    ASSERT_EQ(StartMusic(), 1);
    EXPECT_EQ(sfx_channel, 0);
}

TEST_F(Sound, MissingOrBrokenModuleFailsToStart)
{
    support::WriteFile(dir_ / "broken.xm", std::vector<uint8_t>{'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', 0, 1, 2});
    for (const char* name : {"missing.xm", "broken.xm", "../escape.xm"}) {
        SCOPED_TRACE(name);
        // A failed start leaves module_playing at 1. Stopping first puts it back to 0, so the 1
        // expected below comes from this case's own start.
        StopMusic();
        EXPECT_EQ(StartMusicFile(name), 0);
        EXPECT_EQ(module_playing, 1) << "stays set, as a failed start leaves it";
        EXPECT_EQ(sfx_channel, 0);
        EXPECT_EQ(Peak(Render(kSecond / 10)), 0);
    }
}

// --- volume and effects ----------------------------------------------------

TEST_F(Sound, MasterVolumeScalesEffectsAndMusic)
{
    struct volume_case_t {
        int master;
        int expected;  // output of an effect sample 0xFF: 127 * 256 / 4 * master / 64
    };
    // 0xFF lies 127 above the centre 128: 127 * 256 / 4 = 8128 at master 64, and 32 / 64 of that
    // is 4064. Volumes outside 0 to 64 are clamped, so 99 acts as 64 and -5 as 0.
    const volume_case_t cases[] = {{64, 8128}, {32, 4064}, {16, 2032}, {0, 0}, {99, 8128}, {-5, 0}};
    ASSERT_EQ(StartMusicFile(""), 1);
    // 64 samples fill the 64 frames of a case exactly: the last frame still belongs to the effect,
    // and nothing runs into the next case.
    Effect(a_, SOUND_RATE, 0xFF, 64);
    for (const volume_case_t& c : cases) {
        SCOPED_TRACE(c.master);
        SetMasterVolume(c.master);
        PlaySfx(a_);
        const auto out = Render(64);
        EXPECT_EQ(out.front(), c.expected);
        EXPECT_EQ(out.back(), c.expected) << "centred: right equals left";
    }

    // Music: the same module from its start at 64 and at 32.
    int peaks[2];
    for (int i = 0; i < 2; ++i) {
        StopMusic();
        SetMasterVolume(i == 0 ? 64 : 32);
        ASSERT_EQ(StartMusicPath(Module(NoteModule()).c_str()), 1);
        peaks[i] = Peak(Render(kSecond / 2));
    }
    // Without this floor, two silent renders would pass the half-volume check.
    EXPECT_GT(peaks[0], 1000);
    EXPECT_NEAR(peaks[1], peaks[0] / 2, 1);
}

TEST_F(Sound, EffectIsAsLoudAsAMusicChannel)
{
    // The module's square wave swings +-96 of 128; an effect of the same swing.
    ASSERT_EQ(StartMusicPath(Module(NoteModule()).c_str()), 1);
    const int music = Peak(Render(kSecond / 4));
    StopMusic();
    ASSERT_EQ(StartMusicFile(""), 1);
    std::vector<uint8_t> square(400);
    // The same shape as the module's sample: 16 samples at 224, then 16 at 32. At full master
    // volume that peaks at 96 * 256 / 4 = 6144.
    for (size_t i = 0; i < square.size(); ++i) square[i] = uint8_t(i % 32 < 16 ? 128 + 96 : 128 - 96);
    ASSERT_EQ(LoadSfxBytes(a_, support::WavFile(SOUND_RATE, 1, 8, square)), 1);
    PlaySfx(a_);
    EXPECT_NEAR(Peak(Render(400)), music, music / 50);
}

TEST_F(Sound, SecondEffectCutsOffTheFirst)
{
    ASSERT_EQ(StartMusicFile(""), 1);
    Effect(a_, SOUND_RATE, 0xFF, 1000);  // +8128
    Effect(b_, SOUND_RATE, 0x00, 200);   // -8192
    PlaySfx(a_);
    EXPECT_EQ(Render(100)[0], 8128);
    PlaySfx(b_);
    const auto out = Render(1000);
    // Mixed together the two would give 8128 - 8192 = -64, so a plain -8192 shows the first is
    // gone. It still had 900 frames to play, so it would show after frame 200 if it had only been
    // paused.
    for (size_t f = 0; f < 1000; ++f) ASSERT_EQ(out[f * 2], f < 200 ? -8192 : 0) << "frame " << f;
}

TEST_F(Sound, EffectPlaysOnceAtItsOwnRate)
{
    struct rate_case_t {
        uint32_t rate;
        int frames;  // 100 samples * 44100 / rate
    };
    // 8000 Hz does not divide evenly: 100 * 44100 / 8000 = 551.25 frames, so the effect reaches
    // into a 552nd. 88200 Hz takes two samples a frame.
    const rate_case_t cases[] = {{44100, 100}, {22050, 200}, {11025, 400}, {8000, 552}, {88200, 50}};
    ASSERT_EQ(StartMusicFile(""), 1);
    for (const rate_case_t& c : cases) {
        SCOPED_TRACE(c.rate);
        sfx_t e;
        Effect(e, c.rate, 0xC0, 100);
        PlaySfx(e);
        // 11,025 frames are far more than the longest case needs, so an effect that looped would
        // be counted well over its length.
        const auto out = Render(kSecond / 4);
        EXPECT_NEAR(SoundingFrames(out), c.frames, 1);
        EXPECT_EQ(out[0], 64 * 256 / 4);
        EXPECT_EQ(out[size_t(c.frames / 2) * 2], 64 * 256 / 4) << "no fall-off inside the effect";
        FreeSfx(e);
        EXPECT_EQ(e.data, nullptr);
    }
}

TEST_F(Sound, PlaySfxIsSilentWithEffectsOff)
{
    ASSERT_EQ(StartMusicFile(""), 1);
    Effect(a_, SOUND_RATE, 0xFF, 100);
    sfx_on = 0;
    PlaySfx(a_);
    // Twice the effect's length is rendered, which also shows that it was dropped and not just
    // delayed.
    EXPECT_EQ(Peak(Render(200)), 0);
    PlaySfxOnChannel(a_, 0);  // the direct call does not look at the setting
    EXPECT_EQ(SoundingFrames(Render(200)), 100);
}

// --- LoadSfx ---------------------------------------------------------------

// A WAV file of the chunks given, each padded to an even length.
struct chunk_t {
    const char* id;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> Riff(const std::vector<chunk_t>& chunks, const char* magic = "RIFF")
{
    // The body is built first because its length goes in front of it. That length takes in "WAVE"
    // and the pads: a 16-byte fmt and 4 bytes of data make 4 + 24 + 12 = 40.
    support::byte_writer_t body;
    body.str("WAVE", 4);
    for (const chunk_t& c : chunks) {
        // The size field leaves the pad out: a chunk of 27 bytes says 27, although 28 follow.
        body.str(c.id, 4).u32(uint32_t(c.bytes.size())).append(c.bytes);
        if (c.bytes.size() & 1) body.u8(0);
    }
    support::byte_writer_t w;
    w.str(magic, 4).u32(uint32_t(body.b.size())).append(body);
    return w.b;
}

// A "fmt " chunk: the 16 bytes every one has, then `extra` bytes (an 18-byte
// chunk's extension size, or WAVE_FORMAT_EXTENSIBLE's 24 bytes).
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& extra = {})
{
    support::byte_writer_t w;
    w.u16(tag).u16(channels).u32(rate).u32(rate * channels * bits / 8).u16(uint16_t(channels * bits / 8)).u16(bits);
    // The extra bytes set the chunk's length: 16 without any, 18 with two, 40 with the 24 from
    // Extensible.
    return w.append(extra).b;
}

// WAVE_FORMAT_EXTENSIBLE's extension for the subformat `tag`.
std::vector<uint8_t> Extensible(uint16_t bits, uint16_t tag)
{
    support::byte_writer_t w;
    // The 22 does not count its own two bytes: valid bits take 2, the mask 4 and the subformat 16.
    w.u16(22).u16(bits).u32(4);  // extension size, valid bits, channel mask (front centre)
    w.u16(tag).append(
        std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return w.b;
}

TEST_F(Sound, LoadSfxWalksTheChunksAndSaysWhatItRefuses)
{
    const std::vector<uint8_t> samples = {0x80, 0x90, 0xA0, 0xB0};
    auto with = [&](size_t offset, uint8_t value) {
        auto w = support::WavFile(11025, 1, 8, samples);
        w[offset] = value;
        return w;
    };
    // Cutting at 30 bytes leaves the 12-byte RIFF header, the 8-byte chunk header and 10 of the 16
    // fmt bytes, the 10 in the expected message.
    auto cut = [&](size_t size) {
        auto w = support::WavFile(11025, 1, 8, samples);
        w.resize(size);
        return w;
    };
    const std::vector<uint8_t> fmt8 = Fmt(1, 1, 11025, 8);
    const chunk_t fact{"fact", {4, 0, 0, 0}};
    // A walk that forgot the pad would look for the next chunk one byte early and miss the data
    // after this one.
    const chunk_t list{"LIST", std::vector<uint8_t>(27, 'i')};  // odd: padded
    struct wav_case_t {
        const char* what;
        std::vector<uint8_t> file;
        const char* problem;               // "": plays
        std::vector<uint8_t> played = {};  // the samples it plays, when not `samples`
    };
    // A case that plays must be at 11,025 Hz, as the loop below expects that rate. Decoded values
    // are 16-bit ones cut to 8 bits around 128: mu-law 0x80 is 32124, 32124 / 256 = 125, so 253;
    // A-law 0xAA is 32256, which gives 126, so 254.
    const wav_case_t cases[] = {
        {"8-bit mono", support::WavFile(11025, 1, 8, samples), ""},
        {"channel count 0 counts as mono", support::WavFile(11025, 0, 8, samples), ""},
        {"fact and LIST chunks between fmt and data", Riff({{"fmt ", fmt8}, fact, list, {"data", samples}}), ""},
        {"data before fmt", Riff({{"data", samples}, {"fmt ", fmt8}}), ""},
        {"an 18-byte fmt chunk", Riff({{"fmt ", Fmt(1, 1, 11025, 8, {0, 0})}, {"data", samples}}), ""},
        {"an 18-byte fmt chunk and a fact chunk",
         Riff({{"fmt ", Fmt(1, 1, 11025, 8, {0, 0})}, fact, {"data", samples}}), ""},
        {"extensible PCM (a 40-byte fmt chunk)",
         Riff({{"fmt ", Fmt(0xFFFE, 1, 11025, 8, Extensible(8, 1))}, {"data", samples}}), ""},
        {"mu-law, decoded",
         Riff({{"fmt ", Fmt(7, 1, 11025, 8, {0, 0})}, fact, {"data", {0xFF, 0x80, 0x00, 0x7F}}}),
         "",
         {128, 253, 3, 128}},
        {"A-law, decoded",
         Riff({{"fmt ", Fmt(6, 1, 11025, 8)}, {"data", {0xD5, 0xAA, 0x2A, 0x55}}}),
         "",
         {128, 254, 2, 128}},
        {"not RIFF", with(0, 'X'), "not a WAV file (no RIFF WAVE header)"},
        {"big-endian RIFX", Riff({{"fmt ", fmt8}, {"data", samples}}, "RIFX"),
         "a big-endian WAV (RIFX), not supported"},
        {"stereo", support::WavFile(11025, 2, 8, samples), "8-bit stereo PCM at 11,025 Hz: effects must be 8-bit mono"},
        {"16-bit", support::WavFile(11025, 1, 16, samples), "16-bit mono PCM at 11,025 Hz: effects must be 8-bit mono"},
        {"16-bit stereo at 44,100 Hz", support::WavFile(44100, 2, 16, samples),
         "16-bit stereo PCM at 44,100 Hz: effects must be 8-bit mono"},
        {"IMA ADPCM", Riff({{"fmt ", Fmt(0x11, 1, 22050, 4, {2, 0, 0xF9, 0x01})}, fact, {"data", samples}}),
         "4-bit mono IMA ADPCM at 22,050 Hz: effects must be 8-bit mono"},
        {"extensible floating point", Riff({{"fmt ", Fmt(0xFFFE, 1, 48000, 32, Extensible(32, 3))}, {"data", samples}}),
         "32-bit mono floating-point at 48,000 Hz: effects must be 8-bit mono"},
        {"mu-law in stereo", Riff({{"fmt ", Fmt(7, 2, 8000, 8)}, {"data", samples}}),
         "8-bit stereo mu-law at 8,000 Hz: effects must be 8-bit mono"},
        {"no fmt chunk", Riff({{"data", samples}}), "no fmt chunk"},
        {"no data chunk", Riff({{"fmt ", fmt8}, fact}), "no data chunk"},
        {"a fmt chunk too short", Riff({{"fmt ", std::vector<uint8_t>(fmt8.begin(), fmt8.begin() + 14)}}),
         "a fmt chunk of 14 bytes (it needs 16)"},
        {"empty data chunk", support::WavFile(11025, 1, 8, {}), "an empty data chunk"},
        {"rate 0", support::WavFile(0, 1, 8, samples), "a sample rate of 0 Hz"},
        {"header cut short", cut(30), "a fmt chunk of 10 bytes (it needs 16)"},
        {"data length beyond any effect", support::WavFile(11025, 1, 8, samples, 0x7FFFFFFF),
         "a data chunk of 2147483647 bytes: an effect holds at most 16777216"},
    };
    for (const wav_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // The same answer from memory and through the archive's loose files.
        sfx_t mem, disk;
        const int ok = *c.problem ? 0 : 1;
        EXPECT_EQ(LoadSfxBytes(mem, c.file), ok);
        // The text belongs to the latest load, so it is read before the next one. A good load must
        // leave it empty even after a refused case.
        EXPECT_STREQ(SfxLoadProblem(), c.problem);
        support::WriteFile(dir_ / "fx.wav", c.file);
        EXPECT_EQ(LoadSfx(disk, "FX.WAV"), ok);
        EXPECT_STREQ(SfxLoadProblem(), c.problem);
        if (ok) {
            const std::vector<uint8_t>& played = c.played.empty() ? samples : c.played;
            for (const sfx_t* e : {&mem, &disk}) {
                EXPECT_EQ(e->rate, 11025u);
                // Has to stop here on a mismatch, as std::equal below reads played.size() bytes
                // from the effect.
                ASSERT_EQ(e->length, played.size());
                EXPECT_TRUE(std::equal(played.begin(), played.end(), e->data));
                EXPECT_NE(e->handle, 0);
            }
        }
        FreeSfx(mem);
        FreeSfx(disk);
    }
    sfx_t none;
    EXPECT_EQ(LoadSfx(none, "missing.wav"), 0);
    EXPECT_STREQ(SfxLoadProblem(), "not found");
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(Sound, DataChunkLongerThanTheFileIsPaddedWithSilence)
{
    // Three samples there, or none: the file ends with the chunk's header (a
    // fuzzer's find: the copy of no bytes was handed a null source).
    const std::vector<uint8_t> kept[] = {{0x10, 0x20, 0x30}, {}};
    for (const std::vector<uint8_t>& samples : kept) {
        // The header promises 1000 bytes while the file holds 3 or none; the effect takes its
        // length from the promise.
        const auto wav = support::WavFile(22050, 1, 8, samples, 1000);
        support::WriteFile(dir_ / "long.wav", wav);
        for (int from_disk = 0; from_disk < 2; ++from_disk) {
            SCOPED_TRACE(testing::Message() << samples.size() << " samples, from disk " << from_disk);
            sfx_t e;
            ASSERT_EQ(from_disk ? LoadSfx(e, "long.wav") : LoadSfxBytes(e, wav), 1);
            ASSERT_EQ(e.length, 1000u);
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), e.data));
            // 128 is the middle of unsigned 8-bit samples, hence silence; a filling of zeros would
            // play as a loud -8192.
            EXPECT_TRUE(std::all_of(e.data + samples.size(), e.data + 1000, [](uint8_t s) { return s == 128; }));
            FreeSfx(e);
        }
    }
}

// --- devices ---------------------------------------------------------------

TEST(SoundDevice, NoSoundDeviceKeepsFiftyTicksASecond)
{
    CloseSound();
    ASSERT_EQ(InitSound(1), 1);
    EXPECT_EQ(SoundIsSilent(), 1);
    const int32_t before = ticks;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int32_t after = ticks;
    // A sleep can overrun, so the target follows the time really passed: 1.2 seconds would ask for
    // 60 ticks.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    CloseSound();
    EXPECT_NEAR(after - before, 50 * seconds, 10);
}

TEST(SoundDevice, BusyDeviceOffersRetryAndCancelRunsSilently)
{
    HeadlessReset();
    CloseSound();
    // SDL's file-writing driver always reports one device; an unwritable file
    // makes opening it fail, as a device held by another program does.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw", 1);
    // Set beforehand because InitSound shows the box and acts on the answer within the call. OK
    // would mean another try, which fails the same way.
    HeadlessSetMessageBoxAnswer(MB_ANSWER_CANCEL);
    const int ok = InitSound(0);
    // Switched back before the first ASSERT, which may leave the test, so that later tests do not
    // inherit the failing driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(SoundIsSilent(), 1);
    CloseSound();
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text,
              "Sounddevice in use.\nClick OK to retry or CANCEL to start\nwithout sound.");
    EXPECT_EQ(HeadlessMessageBoxes()[0].title, "Error");
    EXPECT_EQ(HeadlessMessageBoxes()[0].kind, MB_KIND_OKCANCEL_ERROR);
}

// Not headless and no display: the box goes to standard error and nobody can
// answer it. Answering OK there meant "retry" for ever (a busy spin that SDL's
// SIGTERM handler kept alive); it must start without sound instead.
TEST(SoundDevice, BusyDeviceWithNoOneToAskStartsSilently)
{
    CloseSound();
    const char* headless = std::getenv("VUSK_HEADLESS");
    // Copied before unsetenv, which may invalidate the pointer that getenv returned.
    const std::string saved = headless ? headless : "";
    unsetenv("VUSK_HEADLESS");
    // Checked first so that a regression fails here rather than hanging below.
    const int unseen_ok_cancel = PlatformMessageBox("unseen", "Error", MB_KIND_OKCANCEL_ERROR);
    const int unseen_ok = PlatformMessageBox("unseen", "Error", MB_KIND_OK);
    int ok = 0;
    // With another answer InitSound could retry without end, so it is skipped; the ASSERT on the
    // answer below then reports the failure.
    if (unseen_ok_cancel == MB_ANSWER_CANCEL) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw", 1);
        ok = InitSound(0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The results are only collected here. They are checked once the environment is restored,
    // since a failing ASSERT would skip the rest of the test.
    const int silent = SoundIsSilent();
    CloseSound();
    if (headless) setenv("VUSK_HEADLESS", saved.c_str(), 1);
    ASSERT_EQ(unseen_ok_cancel, MB_ANSWER_CANCEL);
    EXPECT_EQ(unseen_ok, MB_ANSWER_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(silent, 1);
}

TEST(SoundDevice, AvailableDeviceOpensWithoutABox)
{
    HeadlessReset();
    CloseSound();
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's silent driver: one device that opens
    ASSERT_EQ(InitSound(0), 1);
    EXPECT_EQ(SoundIsSilent(), 0);
    const int32_t before = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // At 50 ticks a second 300 ms would give about 15; asking for one leaves room for a slow
    // start.
    EXPECT_GT(ticks - before, 0) << "the player thread keeps the device fed";
    CloseSound();
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

}  // namespace
