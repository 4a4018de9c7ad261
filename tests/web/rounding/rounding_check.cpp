// The floating point that the pictures depend on, computed here and in the
// browser: every operation whose result depends on the rounding mode, the
// conversions, and the C library's sinf, cosf, sincosf and atanf, over
// operands of every size and the special values, in the two rounding modes
// the program uses. Built for Linux it prints what the processor and the C
// library give; built for the browser (scripts/web-fp, platform/fenv_web.cpp,
// platform/libm_web.cpp) what the web build gives. The two outputs must be
// the same, line for line: one line per operation and mode, with the number
// of cases and a hash of the results' bits, and the first case that
// `--show N` asks for.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int CASES = 20000;

uint64_t state = 0x9E3779B97F4A7C15u;
uint64_t Next()
{
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
}

template <typename To, typename From>
To Bits(From f)
{
    To t;
    std::memcpy(&t, &f, sizeof t);
    return t;
}

// Operands: any bits, ordinary magnitudes, small integers and their halves,
// neighbours of one, and the special values.
float AnyFloat(int i)
{
    switch (i % 6) {
    case 0:
        return Bits<float>(uint32_t(Next() >> 32));
    case 1:
        return float(int64_t(Next() >> 40) - (1 << 23)) / float(1 << (Next() % 24));
    case 2:
        return float(int(Next() % 2001) - 1000) * 0.5f;
    case 3:
        return Bits<float>(0x3F800000u + uint32_t(Next() % 64) - 32);
    case 4: {
        static const float special[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, -1e-45f, 3.4e38f, -3.4e38f};
        return special[Next() % 9];
    }
    default:
        return Bits<float>(uint32_t(Next() >> 32) & 0x43FFFFFFu);  // |x| < 512
    }
}

double AnyDouble(int i)
{
    switch (i % 4) {
    case 0:
        return Bits<double>(Next());
    case 1:
        return double(int64_t(Next()) >> 11) / double(uint64_t(1) << (Next() % 53));
    case 2:
        return double(AnyFloat(i / 4));
    default:
        return Bits<double>(Next() & 0x43FFFFFFFFFFFFFFu);
    }
}

struct line_t {
    const char* name;
    uint64_t hash = 1469598103934665603u;
    int count = 0;
    std::vector<uint64_t> results;
    void Add(uint64_t bits)
    {
        // NaNs as one value: their payloads are no part of the result.
        hash = (hash ^ bits) * 1099511628211u;
        ++count;
        results.push_back(bits);
    }
    void AddF(float f) { Add(std::isnan(f) ? 0x7FC00000u : Bits<uint32_t>(f)); }
    void AddD(double d) { Add(std::isnan(d) ? 0x7FF8000000000000u : Bits<uint64_t>(d)); }
};

// Keeps the compiler from computing at compile time what the run must.
template <typename T>
T Opaque(T v)
{
    volatile T x = v;
    return x;
}

void Run(const char* mode_name, int mode, int show)
{
    std::fesetround(mode);
    std::vector<line_t> lines;
    auto line = [&](const char* name) -> line_t& {
        for (line_t& l : lines)
            if (!std::strcmp(l.name, name)) return l;
        lines.push_back(line_t{name, 1469598103934665603u, 0, {}});
        return lines.back();
    };
    for (int i = 0; i < CASES; ++i) {
        const float a = Opaque(AnyFloat(i)), b = Opaque(AnyFloat(i + 1));
        const double x = Opaque(AnyDouble(i)), y = Opaque(AnyDouble(i + 3)), z = Opaque(AnyDouble(i + 1));
        line("f32 add").AddF(a + b);
        line("f32 sub").AddF(a - b);
        line("f32 mul").AddF(a * b);
        line("f32 div").AddF(a / b);
        line("f32 sqrt").AddF(std::sqrt(std::fabs(a)));
        line("f64 add").AddD(x + y);
        line("f64 sub").AddD(x - y);
        line("f64 mul").AddD(x * y);
        line("f64 div").AddD(x / y);
        line("f64 sqrt").AddD(std::sqrt(std::fabs(x)));
        line("f64 fma").AddD(std::fma(x, y, z));
        line("f64 to f32").AddF(float(x));
        const int64_t big = Opaque(int64_t(Next()));
        const int32_t word = Opaque(int32_t(Next() >> 32));
        line("i32 to f32").AddF(float(word));
        line("i64 to f32").AddF(float(big));
        line("i64 to f64").AddD(double(big));
        line("u32 to f32").AddF(float(uint32_t(word)));
        line("u64 to f64").AddD(double(uint64_t(big)));
        line("rint f32").AddF(std::nearbyint(a));
        // The C library, over the whole range and where the outro's angles lie.
        const float angle = i % 2 ? a : Opaque(float(int(Next() % 20001) - 10000) * 0.00137f);
        // Each from an operand of its own: a compiler may join a sine and a
        // cosine of one value into one sincosf.
        line("sinf").AddF(std::sin(Opaque(angle)));
        line("cosf").AddF(std::cos(Opaque(angle)));
        float s, c;
        sincosf(Opaque(angle), &s, &c);
        line("sincosf").AddF(s);
        line("sincosf").AddF(c);
        line("atanf").AddF(std::atan(angle));
    }
    std::fesetround(FE_TONEAREST);
    for (const line_t& l : lines) {
        std::printf("%s %s: %d cases, hash %016llx", mode_name, l.name, l.count, (unsigned long long)l.hash);
        if (show >= 0 && show < l.count) std::printf(", case %d: %016llx", show, (unsigned long long)l.results[show]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int show = argc == 3 && !std::strcmp(argv[1], "--show") ? std::atoi(argv[2]) : -1;
    Run("nearest", FE_TONEAREST, show);
    state = 0x9E3779B97F4A7C15u;
    Run("down", FE_DOWNWARD, show);
    return 0;
}
