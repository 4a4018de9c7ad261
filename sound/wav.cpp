/*
 * Checks a WAV file held in memory and turns its samples into 8-bit unsigned mono. ReadWav walks
 * the chunks, lets ReadFmt and CheckFormat judge the format, and fills a wav_info_t whose data is
 * a view into the caller's bytes, so those bytes must stay in place until DecodeWav has run.
 * DecodeWav then copies or looks up one output byte per input byte and needs room for info.length
 * of them. A refusal leaves its reason in one static buffer, which the next ReadWav clears.
 */
#include "sound/wav.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/bytes.h"

namespace {

char problem[128] = "";

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
void SetProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
}

constexpr std::size_t kFmtBytes = 16;         // the fields every "fmt " chunk has
constexpr std::size_t kExtensibleBytes = 40;  // ... and WAVE_FORMAT_EXTENSIBLE's

enum : uint16_t {
    FORMAT_PCM = 0x0001,
    FORMAT_MS_ADPCM = 0x0002,
    FORMAT_FLOAT = 0x0003,
    FORMAT_ALAW = 0x0006,
    FORMAT_MULAW = 0x0007,
    FORMAT_IMA_ADPCM = 0x0011,
    FORMAT_GSM610 = 0x0031,
    FORMAT_MPEG = 0x0050,
    FORMAT_MP3 = 0x0055,
    FORMAT_EXTENSIBLE = 0xFFFE,
};

// The GUID of an extensible format after its first two bytes (the format tag).
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A tag without a name here is written into the caller's `unknown`, so the result is valid only as
// long as that buffer.
const char* FormatName(uint16_t tag, char* unknown, std::size_t room)
{
    switch (tag) {
    case FORMAT_PCM:
        return "PCM";
    case FORMAT_MS_ADPCM:
        return "MS ADPCM";
    case FORMAT_FLOAT:
        return "floating-point";
    case FORMAT_ALAW:
        return "A-law";
    case FORMAT_MULAW:
        return "mu-law";
    case FORMAT_IMA_ADPCM:
        return "IMA ADPCM";
    case FORMAT_GSM610:
        return "GSM 6.10";
    case FORMAT_MPEG:
        return "MPEG";
    case FORMAT_MP3:
        return "MPEG layer 3";
    default:
        std::snprintf(unknown, room, "format 0x%04X", tag);
        return unknown;
    }
}

// 44100 as "44,100".
void Thousands(uint32_t n, char* out, std::size_t room)
{
    // The %03u keeps the zeros inside a number: 8005 becomes "8,005", not "8,5".
    if (n < 1000)
        std::snprintf(out, room, "%u", n);
    else if (n < 1000000)
        std::snprintf(out, room, "%u,%03u", n / 1000, n % 1000);
    else
        std::snprintf(out, room, "%u,%03u,%03u", n / 1000000, n / 1000 % 1000, n % 1000);
}

struct fmt_t {
    bool seen = false;
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

// The "fmt " chunk's fields; an extensible format's tag is its subformat's.
bool ReadFmt(byte_reader_t chunk, fmt_t* fmt)
{
    // Checked before any field is read, so the reads up to `bits` stay inside the chunk.
    if (chunk.bytes.size() < kFmtBytes) {
        SetProblem("a fmt chunk of %u bytes (it needs %u)", unsigned(chunk.bytes.size()), unsigned(kFmtBytes));
        return false;
    }
    fmt->seen = true;
    fmt->tag = chunk.U16();
    fmt->channels = chunk.U16();
    fmt->rate = chunk.U32();
    chunk.Skip(6);  // bytes per second, block size
    fmt->bits = chunk.U16();
    if (fmt->tag != FORMAT_EXTENSIBLE) return true;
    // The fields read so far take 16 bytes; 8 skipped, 2 of tag and 14 of tail bring the sum to
    // 40.
    if (chunk.bytes.size() < kExtensibleBytes) {
        SetProblem("an extensible format whose fmt chunk of %u bytes lacks its subformat",
                   unsigned(chunk.bytes.size()));
        return false;
    }
    chunk.Skip(8);  // extension size, valid bits, channel mask
    fmt->tag = chunk.U16();
    uint8_t tail[sizeof kSubformatTail];
    chunk.Take(tail, sizeof tail);
    if (std::memcmp(tail, kSubformatTail, sizeof tail) != 0) {
        SetProblem("an extensible format with a subformat that is no WAV format tag");
        return false;
    }
    return true;
}

// The format as the effects play it, or what it is.
bool CheckFormat(const fmt_t& fmt, wav_coding_t* coding)
{
    // A channel count of 0 has always passed as mono.
    const bool mono = fmt.channels <= 1;
    // One test of the width serves all three codings, because mu-law and A-law also store 8 bits a
    // sample.
    const bool bytes = fmt.bits == 8;
    if (mono && bytes && (fmt.tag == FORMAT_PCM || fmt.tag == FORMAT_MULAW || fmt.tag == FORMAT_ALAW)) {
        if (fmt.rate == 0) {
            SetProblem("a sample rate of 0 Hz");
            return false;
        }
        *coding = fmt.tag == FORMAT_MULAW ? WAV_MULAW : fmt.tag == FORMAT_ALAW ? WAV_ALAW : WAV_PCM8;
        return true;
    }
    char unknown[24], rate[24], channels[24];
    Thousands(fmt.rate, rate, sizeof rate);
    if (fmt.channels == 2)
        std::snprintf(channels, sizeof channels, "stereo");
    else if (mono)
        std::snprintf(channels, sizeof channels, "mono");
    else
        std::snprintf(channels, sizeof channels, "%u-channel", fmt.channels);
    SetProblem("%u-bit %s %s at %s Hz: effects must be 8-bit mono", fmt.bits, channels,
               FormatName(fmt.tag, unknown, sizeof unknown), rate);
    return false;
}

// G.711's codes to 16-bit samples, then to 8-bit unsigned ones.
constexpr int MuLaw16(uint8_t code)
{
    // Mu-law codes are stored inverted, and after the inversion a set top bit means negative. Code
    // 0xFF gives u = 0 and the sample 0; code 0x00 gives u = 0xFF, (120 + 132) << 7 = 32256, less
    // 132, so -32124.
    const int u = ~code & 0xFF;
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7)) - 0x84;
    return u & 0x80 ? -magnitude : magnitude;
}

constexpr int ALaw16(uint8_t code)
{
    // A-law has every other bit flipped, and here a set top bit means positive. Code 0xD5 becomes
    // 0x80 and gives +8, code 0x55 becomes 0 and gives -8; no code gives exactly 0.
    const int a = code ^ 0x55;
    const int exponent = (a >> 4) & 7, mantissa = a & 0x0F;
    const int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return a & 0x80 ? magnitude : -magnitude;
}

constexpr uint8_t To8(int sample16)
{
    // Shifts the signed range to start at 0 and adds half a step to round. 0 gives 32896 >> 8 =
    // 128, which is silence; 32767 would give 256, hence the clamp.
    const int v = (sample16 + 32768 + 128) >> 8;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Runs at compile time for the two tables below, so decoding costs one lookup a byte.
template <int (*Decode)(uint8_t)>
constexpr std::array<uint8_t, 256> Table()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = To8(Decode(uint8_t(i)));
    return t;
}

constexpr std::array<uint8_t, 256> kMuLaw = Table<MuLaw16>();
constexpr std::array<uint8_t, 256> kALaw = Table<ALaw16>();

}  // namespace

bool ReadWav(std::span<const uint8_t> file, wav_info_t* info)
{
    problem[0] = 0;
    *info = wav_info_t{};
    byte_reader_t rd{file};
    char riff[4] = {}, wave[4] = {};
    rd.Take(riff, 4);
    rd.Skip(4);  // the RIFF chunk's length: files cut or grown say it wrong
    rd.Take(wave, 4);
    if (rd.failed || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0) {
        SetProblem(std::memcmp(riff, "RIFX", 4) == 0 ? "a big-endian WAV (RIFX), not supported"
                                                     : "not a WAV file (no RIFF WAVE header)");
        return false;
    }
    fmt_t fmt;
    bool have_data = false;
    uint32_t declared = 0;
    // Chunks: a name, a length, the bytes, padded to an even length. A chunk
    // longer than the file holds what is left (a cut file's data).
    while (rd.Left() >= 8) {
        char id[4];
        rd.Take(id, 4);
        const uint32_t length = rd.U32();
        // Noted before Sub takes the payload, because the data view below is cut from the whole
        // file by its offset.
        const std::size_t at = rd.pos;
        byte_reader_t chunk = rd.Sub(std::min<std::size_t>(length, rd.Left()));
        // The first chunk of each kind counts; a second "fmt " or "data" is passed over like an
        // unknown chunk.
        if (!std::memcmp(id, "fmt ", 4) && !fmt.seen) {
            if (!ReadFmt(chunk, &fmt)) return false;
        } else if (!std::memcmp(id, "data", 4) && !have_data) {
            have_data = true;
            declared = length;
            info->data = SpanAt(file, at, length);
        }
        // The pad byte may be absent at the very end of the file, so no more is skipped than is
        // left.
        if (length & 1) rd.Skip(std::min<std::size_t>(1, rd.Left()));
    }
    // Judged only after the walk, since "data" may come before "fmt ". A bad format is reported
    // ahead of a missing or empty data chunk.
    if (!fmt.seen) {
        SetProblem("no fmt chunk");
        return false;
    }
    if (!CheckFormat(fmt, &info->coding)) return false;
    if (!have_data) {
        SetProblem("no data chunk");
        return false;
    }
    if (declared == 0) {
        SetProblem("an empty data chunk");
        return false;
    }
    if (declared > WAV_MAX_SAMPLES) {
        SetProblem("a data chunk of %u bytes: an effect holds at most %u", declared, WAV_MAX_SAMPLES);
        return false;
    }
    // Set only on success: after a refusal rate and length are 0, though coding and data may
    // already be filled.
    info->rate = fmt.rate;
    info->length = declared;
    return true;
}

void DecodeWav(const wav_info_t& info, uint8_t* out)
{
    // A file that declares 1000 samples but holds 600 gets 600 decoded here and 400 bytes of
    // silence from the memset at the end.
    const std::size_t have = std::min<std::size_t>(info.data.size(), info.length);
    const uint8_t* in = info.data.data();
    if (info.coding == WAV_PCM8) {
        if (have > 0) std::memcpy(out, in, have);  // an empty span may hold no pointer
    } else {
        const std::array<uint8_t, 256>& table = info.coding == WAV_MULAW ? kMuLaw : kALaw;
        for (std::size_t i = 0; i < have; ++i) out[i] = table[in[i]];
    }
    std::memset(out + have, SILENCE_8BIT, info.length - have);
}

const char* WavProblem() { return problem; }
