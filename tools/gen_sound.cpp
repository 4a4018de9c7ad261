// The sample issue's three sound effects, synthesised: short, soft sounds
// that sit under the music rather than on top of it.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/bytes.h"
#include "tools/cli.h"
#include "tools/gen.h"

namespace {

constexpr int kRate = 22050;

// The canonical 44-byte RIFF header of 8-bit unsigned mono PCM.
std::vector<uint8_t> Wav8(const std::vector<float>& samples)
{
    std::vector<uint8_t> b;
    const auto n = static_cast<uint32_t>(samples.size());
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    const uint32_t pad = n & 1;  // RIFF chunks are padded to an even length
    PutLE32(b, 36 + n + pad);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE32(b, 16);
    PutLE16(b, 1);  // PCM
    PutLE16(b, 1);  // mono
    PutLE32(b, kRate);
    PutLE32(b, kRate);  // bytes per second
    PutLE16(b, 1);      // block align
    PutLE16(b, 8);      // bits per sample
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutLE32(b, n);
    for (float s : samples) {
        const long v = std::lround(128.0f + 127.0f * std::fmax(-1.0f, std::fmin(1.0f, s)));
        b.push_back(static_cast<uint8_t>(v));
    }
    if (pad) b.push_back(0);
    return b;
}

// A sine sweeping from f0 to f1 Hz under an attack-decay envelope.
void Chirp(std::vector<float>& out, float seconds, float f0, float f1, float gain)
{
    const int n = static_cast<int>(seconds * kRate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / n;
        const float f = f0 + (f1 - f0) * t;
        phase += 2 * std::numbers::pi * f / kRate;
        const float env = std::fmin(1.0f, t * 40.0f) * std::pow(1.0f - t, 2.0f);
        out.push_back(gain * env * static_cast<float>(std::sin(phase) + 0.25 * std::sin(2 * phase)));
    }
}

// A soft paper-like swish: low-passed noise with a quick rise and fall.
void Swish(std::vector<float>& out, float seconds, float gain)
{
    const int n = static_cast<int>(seconds * kRate);
    uint32_t seed = 0x1234567;
    float lp = 0;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / (1 << 24) * 2.0f - 1.0f;
        lp += 0.25f * (noise - lp);
        const float t = static_cast<float>(i) / n;
        const float env = std::sin(std::numbers::pi_v<float> * std::sqrt(t));
        out.push_back(gain * env * lp * 2.5f);
    }
}

}  // namespace

bool IsSfxKind(std::string_view which) { return which == "article" || which == "page" || which == "back"; }

int GenSfx(std::string_view which, const char* out_path)
{
    std::vector<float> s;
    if (which == "article") {  // two rising notes
        Chirp(s, 0.07f, 660, 700, 0.5f);
        Chirp(s, 0.09f, 880, 940, 0.5f);
    } else if (which == "page") {
        Swish(s, 0.12f, 0.6f);
    } else if (which == "back") {  // one falling note
        Chirp(s, 0.16f, 700, 380, 0.55f);
    } else {
        ToolSay("unknown effect '" + std::string(which) + "'");
        return 0;
    }
    return WriteBytes(out_path, Wav8(s)) ? 1 : 0;
}
