// WAV files as the effects play them: the RIFF chunks walked to "fmt " and
// "data" (in either order, with any chunks around them), the format checked,
// and the samples given as 8-bit unsigned mono (128 = silence).
//
// Accepted: PCM of 8 bits, mono (also as WAVE_FORMAT_EXTENSIBLE with the PCM
// subformat), whatever else the file holds; mu-law and A-law of 8 bits,
// mono, decoded to 8-bit PCM. A "fmt " chunk of 16 bytes or more (16, 18,
// 40, ...) is read for what it says. Anything else is refused with what it
// is ("16-bit stereo PCM at 44,100 Hz: effects must be 8-bit mono").
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// An effect is a short click; a longer declared length is a broken header,
// refused before it turns into a huge allocation.
inline constexpr uint32_t WAV_MAX_SAMPLES = 16u << 20;

// The 8-bit unsigned sample of silence.
inline constexpr uint8_t SILENCE_8BIT = 128;

// How the data chunk's bytes are coded.
enum wav_coding_t { WAV_PCM8, WAV_MULAW, WAV_ALAW };

// What the chunks say, for a file the effects can play.
struct wav_info_t {
    uint32_t rate = 0;               // samples per second
    wav_coding_t coding = WAV_PCM8;  // one byte a sample in every coding
    std::span<const uint8_t> data;   // the data chunk's bytes the file holds (a view into it)
    uint32_t length = 0;             // samples the data chunk declares (the file may hold fewer)
};

// Reads the chunks of a whole WAV file. True for one the effects play; false
// when it is not (WavProblem says why).
bool ReadWav(std::span<const uint8_t> file, wav_info_t* info);

// Writes the info's length samples as 8-bit unsigned mono into out: the
// data chunk's bytes decoded, and silence (128) for those the file lacks.
void DecodeWav(const wav_info_t& info, uint8_t* out);

// Why the last ReadWav refused the file ("no data chunk", "IMA ADPCM ...");
// "" after one it accepted. Static text.
const char* WavProblem();
