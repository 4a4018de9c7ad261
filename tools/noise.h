// Deterministic value noise for the generators, so that the same sources
// always build the same pictures, textures and meshes.
#pragma once
#include <cmath>
#include <cstdint>

// A pseudo-random value in 0..1 for the lattice point (x, y).
inline double NoiseHash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smoothly interpolated lattice noise in 0..1; with a period > 0 it repeats
// every `period` cells, so a texture made from it wraps without a seam.
inline double ValueNoise(double x, double y, int seed, int period = 0)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi, sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto h = [&](int a, int b) {
        if (period > 0) a = ((a % period) + period) % period, b = ((b % period) + period) % period;
        return NoiseHash(a, b, seed);
    };
    const double a = h(xi, yi), b = h(xi + 1, yi), c = h(xi, yi + 1), d = h(xi + 1, yi + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Octaves of ValueNoise at doubling frequencies and halving amplitudes,
// starting at 0.5 (the sum stays below 1).
inline double FractalNoise(double x, double y, int seed, int octaves)
{
    double sum = 0, amp = 0.5;
    for (int o = 0; o < octaves; ++o, x *= 2, y *= 2, amp *= 0.5) sum += amp * ValueNoise(x, y, seed + o);
    return sum;
}
