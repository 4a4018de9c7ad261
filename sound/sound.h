// Music and sound effects: an XM module player (libxmp) and an effect mixer
// feeding one SDL audio output of 44100 Hz, 16-bit stereo, or a silent
// no-sound device that keeps the same timing against the monotonic clock.
//
// The player thread mixes; every music-player tick it increments `ticks`, the
// animation clock of the whole program (tempo * 2 / 5 ticks per second, 50 at
// the default tempo 125). Every other call here is made from the main thread;
// the module keeps those calls consistent with the mixing through a lock of
// its own.
//
// Channels: when a module plays, channels 0 .. n-1 are its n channels and
// channel n (`sfx_channel`) is the effect channel; without a module a single
// channel, 0, is open for effects.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>

// One loaded sound effect: 8-bit unsigned mono samples (128 = silence).
struct sfx_t {
    uint32_t rate = 0;        // sample rate in Hz, from the WAV header
    uint8_t* data = nullptr;  // `length` sample bytes from the stack heap; null = not loaded
    uint32_t length = 0;      // number of bytes (= samples)
    int handle = 0;           // the mixer's handle of its own copy; 0 = none
};

// Output format of the mixer (and of every device and offline render).
inline constexpr int SOUND_RATE = 44100;  // frames per second
inline constexpr int SOUND_CHANNELS = 2;  // interleaved left, right, signed 16-bit

// Music-player ticks since the sound started; written only by the mixer (the
// player thread, or RenderSound), read from any thread.
extern std::atomic<int32_t> ticks;
// 1 while the music is on (set by StartMusic, cleared by StopMusic).
extern int module_playing;
// The channel effects play on: the module's channel count, 0 without a module.
extern int sfx_channel;

// The three effects named by the configuration; loaded at start-up when
// sfx_on is set, released by FreeAll.
extern sfx_t sfx_article, sfx_page, sfx_back;

// Starts the sound: with no_sound = 0 the SDL output when SDL reports an audio
// output device (offering the "Sounddevice in use" retry box when it cannot be
// opened), else the no-sound device; then the player thread (10 ms polls).
// Returns 1, or 0 after "Can't init NoSound!" was shown.
int InitSound(int no_sound);

// Opens the mixer with no device and no player thread, for offline rendering
// with RenderSound (vusk-tool play, tests). Returns 1, or 0 when libxmp cannot
// be set up. Close it with CloseSound.
int InitSoundOffline();

// Stops the player thread, stops every sound, frees the module and the
// mixer's sample copies and closes the device. Safe to call when not started.
void CloseSound();

// The music module the configuration names ("!music main <file>"), filled
// by ParseConfig; empty when it names none.
extern char music_file[80];

// Starts the music from `music_file` when music_on is set; see
// StartMusicFile. Returns 1, or 0 when the module failed to load or to start.
int StartMusic();

// StartMusic with an explicit module file, found on disk relative to the
// working directory ignoring letter case; an empty name means "no music"
// (one channel is opened for effects). Does nothing and returns 1 while
// module_playing is set. On a load failure module_playing stays set, no
// module is held, and 0 is returned.
int StartMusicFile(const char* file);

// StartMusicFile for a path taken as it stands (no case-insensitive lookup,
// any directory): for tools given a file on their command line.
int StartMusicPath(const char* path);

// Why the latest StartMusic, StartMusicFile or StartMusicPath failed, in a
// few words ("not found", "not a module format the player knows", ...); ""
// after a start that succeeded. Static text.
const char* MusicProblem();

// Stops and frees the module (if one plays), clears module_playing and leaves
// one channel open for effects: sfx_channel = 0.
void StopMusic();

// Reads an 8-bit mono WAV through the archive into `effect` and hands a copy
// to the mixer: PCM as it is, mu-law and A-law decoded, whatever chunks the
// file holds around "fmt " and "data" (sound/wav.h). Returns 1, or 0 for a
// missing file, a file that is no WAV or of another kind (16 bits, stereo,
// ADPCM, ...), an empty data chunk, or when the mixer holds no more samples
// (data then stays set); SfxLoadProblem says which. A data chunk longer than
// the file keeps what is there; the rest of `data` is silence.
int LoadSfx(sfx_t& effect, const char* name);

// LoadSfx from the bytes of a whole WAV file in memory: the same checks and
// the same result (for tools, and the parser's fuzzing).
int LoadSfxBytes(sfx_t& effect, std::span<const uint8_t> file);

// Why the last LoadSfx or LoadSfxBytes failed, in a few words ("not found",
// "16-bit stereo PCM at 44,100 Hz: effects must be 8-bit mono", "no data
// chunk"); "" after one that succeeded. Static text.
const char* SfxLoadProblem();

// Releases effect.data (when set) to the stack heap. The mixer's copy lives on
// until CloseSound.
void FreeSfx(sfx_t& effect);

// Plays the effect on sfx_channel when sfx_on is set.
void PlaySfx(const sfx_t& effect);

// Plays the effect once on `channel` at volume 64, centred, at its own rate;
// cuts off whatever that channel was playing. Does nothing for an effect
// without data or a channel that is not open.
void PlaySfxOnChannel(const sfx_t& effect, int channel);

// Starts the player thread, which calls PollSound and then sleeps `ms`
// milliseconds, until StopPlayThread. Ends the process with status 255 when
// the thread cannot be created.
void StartPlayThread(int ms);

// Asks the player thread to stop and waits until it has ended.
void StopPlayThread();

// Tops up the output: mixes what the device (or, for the no-sound device, the
// monotonic clock) has consumed since the last call, up to about 60 ms ahead,
// counting ticks and running the music. Does nothing when no device is open.
void PollSound();

// Master volume 0..64 (clamped); scales every channel, music and effects:
// loudness = channel volume * master / 64. 64 at start.
void SetMasterVolume(int volume);
int MasterVolume();

// Mixes out.size() / 2 stereo frames into `out` through the same mixer the
// player thread uses (ticks, music, effects, master volume). For offline use
// after InitSoundOffline.
void RenderSound(std::span<int16_t> out);

// The music's current tempo in beats per minute (125 without a module).
int MusicBpm();

// 1 when InitSound chose the no-sound device (or no device is open), else 0.
int SoundIsSilent();
