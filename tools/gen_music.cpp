// The sample issue's music, written note by note: a four-channel XM module
// (bass, arpeggiated chords, lead, drums) in A minor at tempo 125, speed 6,
// ten 64-row patterns in the order list, about 77 seconds before it loops;
// and a new issue's short tune from the same instruments.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "data/bytes.h"
#include "tools/gen.h"

namespace {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSpeed = 6;    // ticks per row
constexpr int kTempo = 125;  // the player's "BPM": 50 ticks per second

enum Instrument { kBass = 1, kLead, kChord, kKick, kSnare, kHat, kInstrumentCount = kHat };
enum Channel { kChBass, kChChord, kChLead, kChDrums };

// XM note numbers: 1 = C-0.
constexpr int Note(int semitone_in_octave, int octave) { return 1 + octave * 12 + semitone_in_octave; }
constexpr int A = 9, C = 0, D = 2, E = 4, F = 5, G = 7, B = 11;

struct cell_t {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct pattern_t {
    cell_t cells[kRows][kChannels];
};

struct sample_t {
    std::string name;
    std::vector<int8_t> data;
    bool loop = false;
    int relative_note = 0;
    int volume = 64;
    std::vector<std::pair<int, int>> envelope;  // (tick, volume 0..64); empty = none
};

void Put8(std::vector<uint8_t>& b, unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
void PutText(std::vector<uint8_t>& b, std::string_view s, size_t width)
{
    for (size_t i = 0; i < width; ++i) Put8(b, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

int8_t Clip8(double v) { return static_cast<int8_t>(std::lround(std::fmax(-127.0, std::fmin(127.0, v)))); }

// Deterministic noise, so the same build gives the same module.
struct lcg_t {
    uint32_t state;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    double Unit() { return (Next() >> 8) / double(1 << 24) * 2.0 - 1.0; }
    int Pick(int n) { return static_cast<int>((Next() >> 16) % static_cast<uint32_t>(n)); }
};

std::vector<sample_t> MakeSamples()
{
    constexpr double pi = std::numbers::pi;
    std::vector<sample_t> s(kInstrumentCount);

    // Single cycles of 32 samples play C-4 at about 261 Hz.
    s[kBass - 1].name = "bass";
    for (int i = 0; i < 32; ++i)  // a rounded square: fundamental plus odd harmonics
        s[kBass - 1].data.push_back(
            Clip8(100 * (std::sin(2 * pi * i / 32) + std::sin(6 * pi * i / 32) / 3 + std::sin(10 * pi * i / 32) / 5)));
    s[kBass - 1].loop = true;
    s[kBass - 1].volume = 52;
    s[kBass - 1].envelope = {{0, 64}, {3, 56}, {16, 44}, {48, 36}};

    s[kLead - 1].name = "lead";
    for (int i = 0; i < 64; ++i) {  // saw softened with a triangle, 64 samples: one octave up
        const double t = i / 64.0;
        const double saw = 2 * t - 1, tri = 1 - 4 * std::fabs(t - 0.5);
        s[kLead - 1].data.push_back(Clip8(70 * saw + 45 * tri));
    }
    s[kLead - 1].loop = true;
    s[kLead - 1].relative_note = 12;
    s[kLead - 1].volume = 44;
    s[kLead - 1].envelope = {{0, 64}, {4, 54}, {24, 42}, {90, 30}};

    s[kChord - 1].name = "chord";
    for (int i = 0; i < 32; ++i)  // 25% pulse
        s[kChord - 1].data.push_back(i < 8 ? 70 : -30);
    s[kChord - 1].loop = true;
    s[kChord - 1].volume = 26;
    s[kChord - 1].envelope = {{0, 64}, {6, 48}, {40, 40}};

    // Drums are one-shots played at C-5, that is 16726 samples per second.
    constexpr double drum_rate = 16726;
    lcg_t noise{0xC0FFEE};
    double phase = 0;
    s[kKick - 1].name = "kick";
    for (int i = 0; i < 2400; ++i) {
        const double t = i / drum_rate;
        phase += 2 * pi * (45 + 110 * std::exp(-t * 30)) / drum_rate;
        s[kKick - 1].data.push_back(Clip8(120 * std::sin(phase) * std::exp(-t * 9)));
    }
    s[kSnare - 1].name = "snare";
    phase = 0;
    double lp = 0;
    for (int i = 0; i < 2600; ++i) {
        const double t = i / drum_rate;
        phase += 2 * pi * 190 / drum_rate;
        lp += 0.6 * (noise.Unit() - lp);
        s[kSnare - 1].data.push_back(Clip8(90 * lp * std::exp(-t * 14) + 50 * std::sin(phase) * std::exp(-t * 30)));
    }
    s[kHat - 1].name = "hat";
    double prev = 0;
    for (int i = 0; i < 700; ++i) {
        const double n = noise.Unit(), t = i / drum_rate;
        s[kHat - 1].data.push_back(Clip8(70 * (n - prev) * std::exp(-t * 60)));  // high-passed
        prev = n;
    }
    for (int d = kKick; d <= kHat; ++d) s[d - 1].volume = d == kHat ? 36 : 56;
    return s;
}

struct chord_t {
    int root;  // semitone
    bool minor;
    int tones[3];
};

// Am - F - C - G, four rows to a beat, sixteen to a chord.
constexpr chord_t kProgression[4] = {
    {A, true, {A, C, E}}, {F, false, {F, A, C}}, {C, false, {C, E, G}}, {G, false, {G, B, D}}};

constexpr int kScale[] = {A, B, C, D, E, F, G};  // A natural minor

void Set(pattern_t& p, int row, int ch, int note, int instrument, int volume = -1, int effect = 0, int param = 0)
{
    cell_t& c = p.cells[row][ch];
    c.note = static_cast<uint8_t>(note);
    c.instrument = static_cast<uint8_t>(instrument);
    c.volume = volume < 0 ? 0 : static_cast<uint8_t>(0x10 + volume);
    c.effect = static_cast<uint8_t>(effect);
    c.param = static_cast<uint8_t>(param);
}

struct part_t {
    bool bass, chords, lead, drums, busy, fill;
    uint32_t seed;  // the lead's phrase
    int chord_volume;
};

void WriteBass(pattern_t& p)
{
    for (int block = 0; block < 4; ++block) {
        const int root = kProgression[block].root;
        const int octave = root >= G ? 1 : 2;  // keep the line between G-1 and F#-2
        for (int r : {0, 4, 6, 8, 12, 14}) {
            const int up = (r == 6 || r == 14) ? 12 : 0;
            Set(p, block * 16 + r, kChBass, Note(root, octave) + up, kBass, r % 8 == 0 ? 64 : 48);
        }
    }
}

void WriteChords(pattern_t& p, int volume)
{
    for (int block = 0; block < 4; ++block) {
        const chord_t& ch = kProgression[block];
        const int param = ch.minor ? 0x37 : 0x47;  // arpeggio: root, third, fifth on every tick
        for (int r = 0; r < 16; ++r) {
            if (r == 0 || r == 8)
                Set(p, block * 16 + r, kChChord, Note(ch.root, 4), kChord, volume, 0, param);
            else
                Set(p, block * 16 + r, kChChord, 0, 0, -1, 0, param);
        }
    }
}

// A phrase over the progression: notes of the scale near the last one, chord
// tones on the strong beats, a longer note to end each chord.
void WriteLead(pattern_t& p, uint32_t seed)
{
    lcg_t rnd{seed};
    constexpr int rhythms[4][8] = {
        {0, 4, 6, 8, 12, -1}, {0, 2, 4, 8, 10, 12, -1}, {0, 6, 8, 10, 12, 14, -1}, {0, 3, 6, 8, 12, -1}};
    int degree = 4;  // index into two octaves of the scale, starting on E
    for (int block = 0; block < 4; ++block) {
        const chord_t& ch = kProgression[block];
        const int* rhythm = rhythms[rnd.Pick(4)];
        for (int k = 0; rhythm[k] >= 0; ++k) {
            const int r = rhythm[k];
            degree += rnd.Pick(5) - 2;
            if (degree < 2) degree = 2 + rnd.Pick(2);
            if (degree > 11) degree = 11 - rnd.Pick(2);
            int semitone = kScale[degree % 7];
            int octave = 4 + degree / 7;
            if (r % 8 == 0) {  // strong beat: the nearest chord tone
                int best = ch.tones[0], dist = 12;
                for (int t : ch.tones) {
                    const int d = std::abs(t - semitone);
                    if (std::min(d, 12 - d) < dist) dist = std::min(d, 12 - d), best = t;
                }
                if (semitone - best > 6)
                    ++octave;
                else if (best - semitone > 6)
                    --octave;
                semitone = best;
            }
            const bool vibrato = rhythm[k + 1] < 0;  // the long last note sings
            Set(p, block * 16 + r, kChLead, Note(semitone, octave), kLead, 56, vibrato ? 4 : 0, vibrato ? 0x34 : 0);
            if (vibrato)
                for (int v = r + 1; v < 16; ++v) Set(p, block * 16 + v, kChLead, 0, 0, -1, 4, 0x34);
        }
    }
}

void WriteDrums(pattern_t& p, bool busy, bool fill, bool full)
{
    for (int r = 0; r < kRows; ++r) {
        const int beat = r % 16;
        if (fill && r >= 56) {  // a snare roll into the next pattern
            Set(p, r, kChDrums, Note(C, 5), kSnare, 24 + (r - 56) * 5);
            continue;
        }
        if (full && (beat == 0 || beat == 8 || (busy && (beat == 6 || beat == 10))))
            Set(p, r, kChDrums, Note(C, 5), kKick, 64);
        else if (full && (beat == 4 || beat == 12))
            Set(p, r, kChDrums, Note(C, 5), kSnare, 56);
        else if (r % 2 == 0)
            Set(p, r, kChDrums, Note(C, 5), kHat, r % 4 == 0 ? 40 : 26);
    }
}

pattern_t MakePattern(const part_t& part)
{
    pattern_t p;
    if (part.bass) WriteBass(p);
    if (part.chords) WriteChords(p, part.chord_volume);
    if (part.lead) WriteLead(p, part.seed);
    if (part.drums || part.fill) WriteDrums(p, part.busy, part.fill, part.drums);
    return p;
}

void PutPattern(std::vector<uint8_t>& b, const pattern_t& p)
{
    std::vector<uint8_t> packed;
    for (const auto& row : p.cells)
        for (const cell_t& c : row) {
            uint8_t flags = 0x80;
            if (c.note) flags |= 1;
            if (c.instrument) flags |= 2;
            if (c.volume) flags |= 4;
            if (c.effect) flags |= 8;
            if (c.param) flags |= 16;
            packed.push_back(flags);
            if (c.note) packed.push_back(c.note);
            if (c.instrument) packed.push_back(c.instrument);
            if (c.volume) packed.push_back(c.volume);
            if (c.effect) packed.push_back(c.effect);
            if (c.param) packed.push_back(c.param);
        }
    PutLE32(b, 9);  // pattern header length
    Put8(b, 0);     // packing type
    PutLE16(b, kRows);
    PutLE16(b, static_cast<unsigned>(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
}

void PutInstrument(std::vector<uint8_t>& b, const sample_t& s)
{
    PutLE32(b, 263);  // instrument header size
    PutText(b, s.name, 22);
    Put8(b, 0);
    PutLE16(b, 1);                            // one sample
    PutLE32(b, 40);                           // sample header size
    for (int i = 0; i < 96; ++i) Put8(b, 0);  // every note plays sample 0
    for (int i = 0; i < 12; ++i) {
        const bool used = i < static_cast<int>(s.envelope.size());
        PutLE16(b, used ? s.envelope[i].first : 0);
        PutLE16(b, used ? s.envelope[i].second : 0);
    }
    for (int i = 0; i < 12; ++i) PutLE32(b, 0);  // no panning envelope
    Put8(b, static_cast<unsigned>(s.envelope.size()));
    Put8(b, 0);
    for (int i = 0; i < 6; ++i) Put8(b, 0);  // sustain and loop points
    Put8(b, s.envelope.empty() ? 0 : 1);     // volume envelope on
    Put8(b, 0);
    for (int i = 0; i < 4; ++i) Put8(b, 0);  // no auto-vibrato
    PutLE16(b, s.loop ? 0x200 : 0);          // fade-out after key off
    for (int i = 0; i < 22; ++i) Put8(b, 0);

    const auto n = static_cast<uint32_t>(s.data.size());
    PutLE32(b, n);
    PutLE32(b, 0);               // loop start
    PutLE32(b, s.loop ? n : 0);  // loop length
    Put8(b, static_cast<unsigned>(s.volume));
    Put8(b, 0);               // finetune
    Put8(b, s.loop ? 1 : 0);  // forward loop, 8-bit
    Put8(b, 128);             // centred
    Put8(b, static_cast<uint8_t>(static_cast<int8_t>(s.relative_note)));
    Put8(b, 0);
    PutText(b, s.name, 22);
    int8_t last = 0;
    for (int8_t v : s.data) {  // samples are stored as deltas
        Put8(b, static_cast<uint8_t>(v - last));
        last = v;
    }
}

}  // namespace

std::vector<uint8_t> ComposeModule(bool short_tune)
{
    const std::vector<part_t> long_parts = {
        {true, true, false, false, false, false, 0, 30},  // 0 intro
        {true, true, false, true, false, false, 0, 24},   // 1 groove
        {true, true, true, true, false, false, 7, 20},    // 2 melody A
        {true, true, true, true, true, false, 21, 20},    // 3 melody B
        {false, true, true, false, false, false, 5, 30},  // 4 breakdown (hats only)
        {true, true, true, true, true, true, 42, 20},     // 5 turnaround with a fill
    };
    // A new issue's tune: four patterns, about half a minute, a phrase of its own.
    const std::vector<part_t> short_parts = {
        {true, true, false, false, false, false, 0, 28},  // 0 intro
        {true, true, true, true, false, false, 3, 22},    // 1 melody
        {true, true, true, true, true, true, 17, 20},     // 2 answer, with a fill
        {true, true, true, true, true, false, 11, 20},    // 3 close
    };
    const std::vector<part_t>& parts = short_tune ? short_parts : long_parts;
    const std::vector<uint8_t> order =
        short_tune ? std::vector<uint8_t>{0, 1, 2, 3} : std::vector<uint8_t>{0, 1, 2, 3, 2, 3, 4, 1, 5, 3};
    const int restart = short_tune ? 0 : 1;

    std::vector<uint8_t> b;
    PutText(b, "Extended Module: ", 17);
    PutText(b, short_tune ? "Vusk new issue" : "Vusk sample issue", 20);
    Put8(b, 0x1A);
    PutText(b, "vusk-tool gen", 20);
    PutLE16(b, 0x0104);
    PutLE32(b, 276);  // header size from here on
    PutLE16(b, static_cast<unsigned>(order.size()));
    PutLE16(b, static_cast<unsigned>(restart));
    PutLE16(b, kChannels);
    PutLE16(b, static_cast<unsigned>(parts.size()));
    PutLE16(b, kInstrumentCount);
    PutLE16(b, 1);  // linear frequency table
    PutLE16(b, kSpeed);
    PutLE16(b, kTempo);
    for (int i = 0; i < 256; ++i) Put8(b, i < static_cast<int>(order.size()) ? order[size_t(i)] : 0);
    for (const part_t& part : parts) {
        pattern_t p = MakePattern(part);
        if (!part.drums && !part.fill && part.lead)  // the breakdown keeps a quiet hat
            WriteDrums(p, false, false, false);
        PutPattern(b, p);
    }
    for (const sample_t& s : MakeSamples()) PutInstrument(b, s);
    return b;
}

int GenMusic(const char* out_path, bool short_tune) { return WriteBytes(out_path, ComposeModule(short_tune)) ? 1 : 0; }
