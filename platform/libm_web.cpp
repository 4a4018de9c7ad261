// sinf, cosf, sincosf and atanf in the browser, computing what the desktop's
// C library computes (glibc 2.36 on x86-64; sine and cosine in its variant
// for processors with fused multiply-add, as every x86-64 of the last decade
// has): the same reductions and polynomials, a fused multiply-add where that
// library fuses, each step in the rounding mode set (scripts/web-fp carries
// it into every operation here). The outro's rotations and camera angles go
// through these, and its pixels follow their last bits. The browser's own C
// library computes them otherwise.
//
// The sine and cosine follow the Arm Optimized Routines' single-precision
// sine and cosine as glibc ships them; the arctangent is Sun's fdlibm atanf:
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business. Permission to
//   use, copy, modify, and distribute this software is freely granted,
//   provided that this notice is preserved.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

uint32_t FloatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The top 12 bits of a float, its sign cleared: the ranges are told apart by
// these.
uint32_t Top12(float f) { return (FloatBits(f) >> 20) & 0x7FF; }

// The constants and polynomials of sine and cosine; the second set computes
// -cos(x), for the quadrants where the sign flips.
struct sincos_table_t {
    double sign[4];  // the sign of the sine in quadrants 0 .. 3
    double hpi_inv;  // 2 / pi, times 2^24
    double hpi;      // pi / 2
    double c0, c1;   // cosine: c0 + c1 x^2 + ...
    double s1, c2;   // sine: x + s1 x^3 + s2 x^5 + s3 x^7; cosine ... c2 x^4 + c3 x^6 + c4 x^8
    double s2, c3;
    double s3, c4;
};

constexpr sincos_table_t sincos_tables[2] = {
    {{1.0, -1.0, -1.0, 1.0},
     0x1.45F306DC9C883p+23,
     0x1.921FB54442D18p0,
     0x1p0,
     -0x1.ffffffd0c621cp-2,
     -0x1.555545995a603p-3,
     0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7,
     -0x1.6c087e89a359dp-10,
     -0x1.994eb3774cf24p-13,
     0x1.99343027bf8c3p-16},
    {{1.0, -1.0, -1.0, 1.0},
     0x1.45F306DC9C883p+23,
     0x1.921FB54442D18p0,
     -0x1p0,
     0x1.ffffffd0c621cp-2,
     -0x1.555545995a603p-3,
     -0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7,
     0x1.6c087e89a359dp-10,
     -0x1.994eb3774cf24p-13,
     -0x1.99343027bf8c3p-16},
};

// 4 / pi to 192 bits, eight new bits an entry.
constexpr uint32_t inv_pio4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

constexpr float PIO4 = 0x1.921FB6p-1f;
constexpr double PI63 = 0x1.921FB54442D18p-62;  // 2 pi / 2^64

// The sine polynomial (quadrant n even) or the cosine one (n odd) of x,
// x2 = x^2.
float SinCosPoly(double x, double x2, const sincos_table_t& p, int n)
{
    if ((n & 1) == 0) {
        const double x3 = x * x2;
        const double s1 = std::fma(x2, p.s3, p.s2);
        const double x7 = x3 * x2;
        const double s = std::fma(x3, p.s1, x);
        return static_cast<float>(std::fma(x7, s1, s));
    }
    const double x4 = x2 * x2;
    const double c2 = std::fma(x2, p.c4, p.c3);
    const double c1 = std::fma(x2, p.c1, p.c0);
    const double x6 = x4 * x2;
    const double c = std::fma(x4, p.c2, c1);
    return static_cast<float>(std::fma(x6, c2, c));
}

// x modulo pi / 2 in [-pi/4, pi/4] for |x| < 120, and its quadrant.
double ReduceFast(double x, const sincos_table_t& p, int* n)
{
    const double r = x * p.hpi_inv;
    *n = (static_cast<int32_t>(r) + 0x800000) >> 24;
    return std::fma(-static_cast<double>(*n), p.hpi, x);
}

// The same for larger x (given as its bits, at least 2), in integers.
double ReduceLarge(uint32_t xi, int* n)
{
    const uint32_t* arr = &inv_pio4[(xi >> 26) & 15];
    const int shift = (xi >> 23) & 7;
    xi = (xi & 0xffffff) | 0x800000;
    xi <<= shift;
    uint64_t res0 = xi * arr[0];
    const uint64_t res1 = uint64_t(xi) * arr[4];
    const uint64_t res2 = uint64_t(xi) * arr[8];
    res0 = (res2 >> 32) | (res0 << 32);
    res0 += res1;
    const uint64_t q = (res0 + (1ULL << 61)) >> 62;
    res0 -= q << 62;
    *n = int(q);
    return static_cast<double>(static_cast<int64_t>(res0)) * PI63;
}

// Sine (cos = false) or cosine of y.
float SinOrCos(float y, bool cos)
{
    double x = y;
    const sincos_table_t* p = &sincos_tables[0];
    const int turn = cos ? 1 : 0;  // the cosine is the sine a quadrant on
    if (Top12(y) < Top12(PIO4)) {
        const double x2 = x * x;
        if (Top12(y) < Top12(0x1p-12f)) return cos ? 1.0f : y;
        return SinCosPoly(x, x2, *p, turn);
    }
    int n = 0;
    if (Top12(y) < Top12(120.0f)) {
        x = ReduceFast(x, *p, &n);
        const double s = p->sign[n & 3];
        if (n & 2) p = &sincos_tables[1];
        const double x2 = x * x;
        return SinCosPoly(x * s, x2, *p, n ^ turn);
    }
    if (Top12(y) < Top12(INFINITY)) {
        const uint32_t xi = FloatBits(y);
        const int sign = int(xi >> 31);
        x = ReduceLarge(xi, &n);
        const double s = p->sign[(n + sign) & 3];
        if ((n + sign) & 2) p = &sincos_tables[1];
        const double x2 = x * x;
        return SinCosPoly(x * s, x2, *p, n ^ turn);
    }
    return (y - y) / (y - y);
}

float AtanOf(float x)
{
    static const float atanhi[] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
    static const float atanlo[] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
    static const float aT[] = {3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                               9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                               4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f};
    const float one = 1.0f, huge = 1.0e30f;
    const int32_t hx = static_cast<int32_t>(FloatBits(x));
    const int32_t ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x4c000000) {  // |x| >= 2^25
        if (ix > 0x7f800000) return x + x;
        return hx > 0 ? atanhi[3] + atanlo[3] : -atanhi[3] - atanlo[3];
    }
    if (ix < 0x3ee00000) {  // |x| < 0.4375
        if (ix < 0x31000000 && huge + x > one) return x;
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3f980000) {
            if (ix < 0x3f300000) {
                id = 0;
                x = (2.0f * x - one) / (2.0f + x);
            } else {
                id = 1;
                x = (x - one) / (x + one);
            }
        } else if (ix < 0x401c0000) {
            id = 2;
            x = (x - 1.5f) / (one + 1.5f * x);
        } else {
            id = 3;
            x = -1.0f / x;
        }
    }
    const float z = x * x;
    const float w = z * z;
    const float s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const float s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    const float r = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return hx < 0 ? -r : r;
}

}  // namespace

extern "C" {

float sinf(float x) { return SinOrCos(x, false); }
float cosf(float x) { return SinOrCos(x, true); }

void sincosf(float x, float* s, float* c)
{
    *s = SinOrCos(x, false);
    *c = SinOrCos(x, true);
}

float atanf(float x) { return AtanOf(x); }

}  // extern "C"
