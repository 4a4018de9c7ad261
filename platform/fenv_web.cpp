// The browser's floating-point rounding modes. WebAssembly rounds every
// operation to nearest and has no mode to set; the desktop's 3D engine sets
// rounding toward minus infinity (and everything drawn after it computes so),
// and its pixels depend on that. The web build compiles our code with the
// compiler's strict floating point and turns every operation whose result
// depends on the mode into a call of these functions (scripts/web-fp), which
// give the result in the mode fesetround chose: to nearest, or down.
//
// Built without -frounding-math: this file itself computes with the plain,
// rounded-to-nearest operations, from which the rounded-down results follow
// exactly (error-free sums and products in double precision, and binary128
// where double does not hold a product exactly).
#include <fenv.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The mode fesetround chose; scripts/web-fp's inline operations read it too.
extern "C" int vusk_fp_rounding;
int vusk_fp_rounding = FE_TONEAREST;

namespace {

bool Down() { return vusk_fp_rounding == FE_DOWNWARD; }

template <typename To, typename From>
To Bits(From f)
{
    To t;
    std::memcpy(&t, &f, sizeof t);
    return t;
}

// The next value toward minus infinity (NaN and -inf stay).
float NextDown(float f)
{
    if (std::isnan(f) || f == -INFINITY) return f;
    if (f == 0) return -FLT_TRUE_MIN;
    const uint32_t b = Bits<uint32_t>(f);
    return Bits<float>(f > 0 ? b - 1 : b + 1);
}

double NextDown(double f)
{
    if (std::isnan(f) || f == -INFINITY) return f;
    if (f == 0) return -DBL_TRUE_MIN;
    const uint64_t b = Bits<uint64_t>(f);
    return Bits<double>(f > 0 ? b - 1 : b + 1);
}

// A finite result that rounding to nearest took to +inf is the largest
// finite value when rounding down.
template <typename F>
F NoUpwardOverflow(F r, bool exact_is_finite)
{
    return r == INFINITY && exact_is_finite ? std::numeric_limits<F>::max() : r;
}

// The sum of a and b rounded to nearest, and its exact error.
void TwoSum(double a, double b, double* s, double* e)
{
    *s = a + b;
    const double bb = *s - a;
    *e = (a - (*s - bb)) + (b - bb);
}

// An exact zero sum is -0 when rounding down, unless both terms are +0.
template <typename F>
F ZeroSumDown(F a, F b)
{
    return !std::signbit(a) && !std::signbit(b) ? F(0) : -F(0);
}

// Veltkamp's split: hi + lo == x, each with at most 26 significant bits.
void Split(double x, double* hi, double* lo)
{
    const double c = 134217729.0 * x;  // 2^27 + 1
    *hi = c - (c - x);
    *lo = x - *hi;
}

// The product of a and b rounded to nearest, and its exact error (Dekker),
// where neither the split nor the error can overflow or underflow.
bool TwoProduct(double a, double b, double* p, double* e)
{
    *p = a * b;
    const double m = std::fabs(*p);
    const bool zero = a == 0 || b == 0;
    if (!(m < 0x1p996 && (zero || m > 0x1p-960)) || std::fabs(a) > 0x1p996 || std::fabs(b) > 0x1p996) return false;
    double ah, al, bh, bl;
    Split(a, &ah, &al);
    Split(b, &bh, &bl);
    *e = ((ah * bh - *p) + ah * bl + al * bh) + al * bl;
    return true;
}

// -1, 0 or 1 as the exact a * b is below, at or above c (binary128 holds
// the product of two doubles exactly).
int CompareProduct(double a, double b, double c)
{
    const long double p = static_cast<long double>(a) * static_cast<long double>(b);
    return p < c ? -1 : p > c ? 1 : 0;
}

// ---- single precision, through double ----

float AddDown(float a, float b)
{
    double s, e;
    TwoSum(a, b, &s, &e);
    if (s == 0 && e == 0) return ZeroSumDown(a, b);
    float r = static_cast<float>(s);
    if (static_cast<double>(r) > s || (static_cast<double>(r) == s && e < 0)) r = NextDown(r);
    return NoUpwardOverflow(r, std::isfinite(s));
}

float MulDown(float a, float b)
{
    const double p = static_cast<double>(a) * b;  // exact
    float r = static_cast<float>(p);
    if (static_cast<double>(r) > p) r = NextDown(r);
    return NoUpwardOverflow(r, std::isfinite(p));
}

float DivDown(float a, float b)
{
    const double q = static_cast<double>(a) / b;
    float r = static_cast<float>(q);
    if (static_cast<double>(r) > q) {
        r = NextDown(r);
    } else if (static_cast<double>(r) == q && std::isfinite(r) && r != 0) {
        // q is a float: the exact quotient is below it when r * b passes a.
        const double rb = static_cast<double>(r) * b;  // exact
        if (b > 0 ? rb > a : rb < a) r = NextDown(r);
    }
    return NoUpwardOverflow(r, std::isfinite(q));
}

float SqrtDown(float a)
{
    const double s = std::sqrt(static_cast<double>(a));
    float r = static_cast<float>(s);
    if (static_cast<double>(r) > s || (static_cast<double>(r) == s && static_cast<double>(r) * r > a)) r = NextDown(r);
    return r;
}

float TruncDown(double d)
{
    float r = static_cast<float>(d);
    if (static_cast<double>(r) > d) r = NextDown(r);
    return NoUpwardOverflow(r, std::isfinite(d));
}

// An integer's float: compared with the integer exactly (double holds every
// 32-bit integer, binary128 every 64-bit one).
template <typename I>
float FloatDown(I i)
{
    const float r = static_cast<float>(i);
    if constexpr (sizeof(I) <= 4)
        return static_cast<double>(r) > static_cast<double>(i) ? NextDown(r) : r;
    else
        return static_cast<long double>(r) > static_cast<long double>(i) ? NextDown(r) : r;
}

// ---- double precision ----

double AddDown(double a, double b)
{
    double s, e;
    TwoSum(a, b, &s, &e);
    if (s == 0 && e == 0) return ZeroSumDown(a, b);
    if (!std::isfinite(s)) return NoUpwardOverflow(s, std::isfinite(a) && std::isfinite(b));
    return e < 0 ? NextDown(s) : s;
}

double MulDown(double a, double b)
{
    double p, e;
    if (TwoProduct(a, b, &p, &e)) return e < 0 ? NextDown(p) : p;
    if (std::isnan(p) || !std::isfinite(a) || !std::isfinite(b)) return p;
    if (std::isinf(p)) return NoUpwardOverflow(p, true);
    return CompareProduct(a, b, p) < 0 ? NextDown(p) : p;
}

double DivDown(double a, double b)
{
    const double q = a / b;
    if (!std::isfinite(q) || !std::isfinite(a) || !std::isfinite(b) || b == 0 || a == 0)
        return NoUpwardOverflow(q, std::isfinite(a) && b != 0);
    // A quotient too small for any double: down, a negative one is the
    // smallest below zero.
    if (q == 0) return std::signbit(q) ? -DBL_TRUE_MIN : 0.0;
    // The exact quotient is below q when q * b passes a (for b > 0).
    const int c = CompareProduct(q, b, a);
    return (b > 0 ? c > 0 : c < 0) ? NextDown(q) : q;
}

double SqrtDown(double a)
{
    const double s = std::sqrt(a);
    if (!std::isfinite(s) || s == 0) return s;
    return CompareProduct(s, s, a) > 0 ? NextDown(s) : s;
}

// a * b + c with one rounding, down: binary128 holds the product exactly,
// and its sum's error exactly (as for double sums above).
double FmaDown(double a, double b, double c)
{
    using quad = long double;
    static_assert(sizeof(quad) == 16, "binary128 long double");
    const quad p = static_cast<quad>(a) * b;
    const quad s = p + c;
    const quad bb = s - p;
    const quad e = (p - (s - bb)) + (c - bb);
    if (s == 0 && e == 0) return p == 0 ? ZeroSumDown(a * b, c) : -0.0;
    double r = static_cast<double>(s);
    if (static_cast<quad>(r) > s || (static_cast<quad>(r) == s && e < 0)) r = NextDown(r);
    return NoUpwardOverflow(r, std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
}

template <typename I>
double DoubleDown(I i)
{
    const double r = static_cast<double>(i);
    return static_cast<long double>(r) > static_cast<long double>(i) ? NextDown(r) : r;
}

using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = int32_t __attribute__((vector_size(16)));

template <typename Op>
f32x4 EachLane(f32x4 a, f32x4 b, Op op)
{
    f32x4 r;
    for (int i = 0; i < 4; ++i) r[i] = op(a[i], b[i]);
    return r;
}

}  // namespace

// The C library's fesetround: the two modes the program uses.
extern "C" int fesetround(int mode)
{
    if (mode != FE_TONEAREST && mode != FE_DOWNWARD) return -1;
    vusk_fp_rounding = mode;
    return 0;
}

// What the compiler's strict operations become (scripts/web-fp names them).
extern "C" {

float vusk_fp_fadd_f32(float a, float b) { return Down() ? AddDown(a, b) : a + b; }
float vusk_fp_fsub_f32(float a, float b) { return Down() ? AddDown(a, -b) : a - b; }
float vusk_fp_fmul_f32(float a, float b) { return Down() ? MulDown(a, b) : a * b; }
float vusk_fp_fdiv_f32(float a, float b) { return Down() ? DivDown(a, b) : a / b; }
float vusk_fp_sqrt_f32(float a) { return Down() ? SqrtDown(a) : std::sqrt(a); }
float vusk_fp_rint_f32(float a) { return Down() ? std::floor(a) : std::nearbyint(a); }
float vusk_fp_nearbyint_f32(float a) { return vusk_fp_rint_f32(a); }

double vusk_fp_fadd_f64(double a, double b) { return Down() ? AddDown(a, b) : a + b; }
double vusk_fp_fsub_f64(double a, double b) { return Down() ? AddDown(a, -b) : a - b; }
double vusk_fp_fmul_f64(double a, double b) { return Down() ? MulDown(a, b) : a * b; }
double vusk_fp_fdiv_f64(double a, double b) { return Down() ? DivDown(a, b) : a / b; }
double vusk_fp_sqrt_f64(double a) { return Down() ? SqrtDown(a) : std::sqrt(a); }
double vusk_fp_fma_f64(double a, double b, double c) { return Down() ? FmaDown(a, b, c) : std::fma(a, b, c); }
double vusk_fp_rint_f64(double a) { return Down() ? std::floor(a) : std::nearbyint(a); }
double vusk_fp_nearbyint_f64(double a) { return vusk_fp_rint_f64(a); }

// To an integer in the mode (down: the floor), out-of-range values as the C
// library gives them.
long vusk_fp_lrint_i32_f32(float a) { return std::lrint(Down() ? std::floor(a) : a); }
long vusk_fp_lrint_i32_f64(double a) { return std::lrint(Down() ? std::floor(a) : a); }
long long vusk_fp_llrint_i64_f32(float a) { return std::llrint(Down() ? std::floor(a) : a); }
long long vusk_fp_llrint_i64_f64(double a) { return std::llrint(Down() ? std::floor(a) : a); }

float vusk_fp_fptrunc_f32_f64(double d) { return Down() ? TruncDown(d) : static_cast<float>(d); }
float vusk_fp_sitofp_f32_i32(int32_t i) { return Down() ? FloatDown(i) : static_cast<float>(i); }
float vusk_fp_sitofp_f32_i64(int64_t i) { return Down() ? FloatDown(i) : static_cast<float>(i); }
float vusk_fp_uitofp_f32_i32(uint32_t i) { return Down() ? FloatDown(i) : static_cast<float>(i); }
float vusk_fp_uitofp_f32_i64(uint64_t i) { return Down() ? FloatDown(i) : static_cast<float>(i); }
double vusk_fp_sitofp_f64_i64(int64_t i) { return Down() ? DoubleDown(i) : static_cast<double>(i); }
double vusk_fp_uitofp_f64_i64(uint64_t i) { return Down() ? DoubleDown(i) : static_cast<double>(i); }

f32x4 vusk_fp_fadd_v4f32(f32x4 a, f32x4 b)
{
    return Down() ? EachLane(a, b, [](float x, float y) { return AddDown(x, y); }) : a + b;
}
f32x4 vusk_fp_fsub_v4f32(f32x4 a, f32x4 b)
{
    return Down() ? EachLane(a, b, [](float x, float y) { return AddDown(x, -y); }) : a - b;
}
f32x4 vusk_fp_fmul_v4f32(f32x4 a, f32x4 b)
{
    return Down() ? EachLane(a, b, [](float x, float y) { return MulDown(x, y); }) : a * b;
}
f32x4 vusk_fp_fdiv_v4f32(f32x4 a, f32x4 b)
{
    return Down() ? EachLane(a, b, [](float x, float y) { return DivDown(x, y); }) : a / b;
}
f32x4 vusk_fp_sitofp_v4f32_v4i32(i32x4 i)
{
    f32x4 r;
    for (int k = 0; k < 4; ++k) r[k] = vusk_fp_sitofp_f32_i32(i[k]);
    return r;
}

}  // extern "C"
