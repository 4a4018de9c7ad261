// vusk-tool texture KIND OUT.bmp [options]: procedural textures for outros,
// as power-of-two BMPs: 24-bit colour, or 8-bit maps with --8bit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/imagefile.h"
#include "tools/noise.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Colours are 0xRRGGBB. These defaults hold for whatever the command line leaves out.
struct texture_opts_t {
    int width = 256, height = 256;
    int seed = 1;
    uint32_t color1 = 0x203060, color2 = 0xF0E0C0;
    double scale = 4;  // features across the texture
    bool gray8 = false;
};

// Octaves of tiling noise, normalised to 0..1, so textures wrap seamlessly.
double Fbm(double u, double v, double scale, int seed)
{
    double sum = 0, amp = 0.5, total = 0;
    // The period must be a whole number for the noise to meet itself at the edges, so a scale of
    // 4.7 counts as 4 and one below 1 as 1.
    int period = std::max(1, int(scale));
    // Each octave doubles the detail and halves the weight. From scale 4 the periods are 4, 8, 16,
    // 32 and 64, and the weights 0.5 down to 0.03125 add up to 0.96875, which the final division
    // evens out.
    for (int o = 0; o < 5; ++o, period *= 2, amp *= 0.5) {
        sum += amp * ValueNoise(u * period, v * period, seed + o, period);
        total += amp;
    }
    return sum / total;
}

// Blends each channel on its own, from a at t = 0 to b at t = 1. Callers rely on the clamp and
// pass values outside that range. Halfway from black to white is 127.5, rounded to 128, so
// 0x808080.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto ch = [&](int s) { return uint32_t(std::lround(((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t)) << s; };
    return ch(16) | ch(8) | ch(0);
}

uint32_t Gray(double v)
{
    const uint32_t g = uint32_t(std::clamp(std::lround(v * 255), 0L, 255L));
    return g << 16 | g << 8 | g;
}

// A power of two has a single bit set, which n & (n - 1) clears: 256 & 255 is 0, but 300 & 299 is
// 296.
bool PowerOfTwo(int n) { return n >= 4 && n <= 4096 && (n & (n - 1)) == 0; }

// One texel value for (u, v) in 0..1; colour kinds return a pixel, map kinds a gray.
bool Texel(const std::string& kind, const texture_opts_t& o, double u, double v, int x, int y, uint32_t& out)
{
    // In the corners r reaches about 1.41, so the round kinds must cope with values above 1.
    const double cx = u - 0.5, cy = v - 0.5, r = std::hypot(cx, cy) * 2;  // r = 1 at the edge's middle
    if (kind == "noise")
        out = Mix(o.color1, o.color2, Fbm(u, v, o.scale, o.seed));
    else if (kind == "marble") {
        const double n = Fbm(u, v, o.scale, o.seed);
        // The sine of u + v gives diagonal bands, two across the width at scale 4. The noise
        // shifts the phase by up to 8 radians, which bends them into veins.
        out = Mix(o.color1, o.color2, 0.5 + 0.5 * std::sin((u + v) * 2 * kPi * o.scale / 2 + n * 8));
    } else if (kind == "checker") {
        // At scale 4 there are 8 squares a side. The point (0.3, 0.1) falls in square 2, 0; the
        // sum is even, so it takes color2.
        const int n = std::max(1, int(o.scale) * 2);
        out = ((int(u * n) + int(v * n)) & 1) ? o.color1 : o.color2;
    } else if (kind == "gradient")
        out = Mix(o.color1, o.color2, v);
    else if (kind == "wood") {
        const double n = Fbm(u, v, o.scale, o.seed);
        // Weighting x far more than y stretches the rings into long upright grain, and the noise
        // makes them waver. The remainder restarts at each ring, giving a soft rise and a hard
        // edge.
        const double ring = std::fmod(std::hypot(cx * 3, cy * 0.4) * o.scale * 3 + n * 2, 1.0);
        out = Mix(o.color1, o.color2, std::pow(ring, 0.6));
    } else if (kind == "bricks") {
        // Twice as many rows as columns makes bricks twice as wide as high on a square texture: 8
        // rows and 4 columns at scale 4.
        const int rows = std::max(2, int(o.scale) * 2), cols = std::max(1, int(o.scale));
        // Odd rows are shifted by half a brick to give the usual bond.
        const double ry = v * rows, rx = u * cols + (int(ry) % 2 ? 0.5 : 0);
        const double fx = rx - std::floor(rx), fy = ry - std::floor(ry);
        // The two limits differ because a brick is wider than it is high. On a square texture at
        // scale 4 both come to 0.01 of the side, so the joints are equally thick.
        const bool mortar = fx < 0.04 || fy < 0.08;
        const double n = Fbm(u, v, o.scale * 4, o.seed);
        out = mortar ? Mix(0x505050, 0x707070, n)
                     : Mix(o.color1, o.color2, n * 0.7 + NoiseHash(int(rx), int(ry), o.seed) * 0.3);
    } else if (kind == "envmap") {
        // A sky over a horizon seen in a sphere: bright sky, a sun spot, dark ground.
        const double n = Fbm(u, v, o.scale, o.seed);
        // The sky is palest at the top and deepens towards the horizon, where the blend factor has
        // dropped to 0.12.
        const uint32_t sky = Mix(0x1830A0, 0xA0D0FF, 1 - v * 1.6);
        const uint32_t ground = Mix(0x302418, 0x100C08, (v - 0.55) * 2);
        out = v < 0.55 ? Mix(sky, 0xFFFFFF, n * 0.35) : Mix(ground, 0x604830, n * 0.4);
        const double sun = std::hypot(u - 0.3, v - 0.25);
        // The spot fades smoothly: at a distance of 0.1 from its centre about 13.5 percent of the
        // sun colour is left.
        out = Mix(out, 0xFFF8E0, std::exp(-sun * sun * 200));
        if (std::fabs(v - 0.55) < 0.01) out = Mix(out, 0xFFE0A0, 0.6);
    } else if (kind == "lens") {
        // The flare's main glow: bright core, soft halo, a few rays; black is
        // invisible since sprites are added.
        const double ang = std::atan2(cy, cx);
        // The absolute cosine of three times the angle peaks six times in a turn, and the high
        // power narrows those peaks to thin rays.
        const double rays = std::pow(std::fabs(std::cos(ang * 3)), 40) * std::exp(-r * 2.5) * 0.5;
        const double glow = std::exp(-r * r * 6) + 0.6 * std::exp(-r * 14) + rays;
        // Beyond r = 1 the glow is cut to pure black, so the sprite's square corners don't show.
        out = Mix(0, Mix(0xFFC080, 0xFFFFFF, std::exp(-r * 8)), std::min(1.0, glow * (r < 1 ? 1 : 0)));
    } else if (kind == "zsmask") {
        // The ZSHADOW spot: 0 (lit) inside, darkening to 160 at the rim.
        out = Gray(std::clamp((r - 0.6) / 0.35, 0.0, 1.0) * 160 / 255.0);
    } else if (kind == "falloff") {
        out = Gray(std::pow(1 - u, 1.5));  // bright at column 0: a light's distance ramp
    } else if (kind == "spot") {
        out = Gray(std::exp(-r * r * 3));  // a soft light for two-map faces
    } else if (kind == "bumps") {
        const double n = Fbm(u, v, o.scale, o.seed);
        // The product of the two sines makes a regular grid of bumps and hollows, which the noise
        // then roughens.
        const double cells = 0.5 + 0.5 * std::sin(u * 2 * kPi * o.scale * 2) * std::sin(v * 2 * kPi * o.scale * 2);
        out = Gray(0.55 * n + 0.45 * cells);
    } else if (kind == "stars") {
        // Deep space: a faint nebula and scattered stars of a few sizes.
        const double n = Fbm(u, v, o.scale, o.seed);
        // Cubing the noise keeps most of the sky dark: 0.5 gives a blend of only 0.2.
        out = Mix(0x000004, o.color1, std::pow(n, 3) * 1.6);
        // The hash takes the texel's own position, so a star is a single texel. Its brightness
        // grows with the excess over the threshold: 0.998 is blended halfway to white.
        const double h = NoiseHash(x, y, o.seed + 17);
        if (h > 0.996) out = Mix(out, 0xFFFFFF, (h - 0.996) / 0.004);
    } else if (kind == "metal") {
        // Hull plating: brushed panels with dark seams and rivets.
        const int panels = std::max(1, int(o.scale));
        const double pu = u * panels, pv = v * panels;
        const double fu = pu - std::floor(pu), fv = pv - std::floor(pv);
        // The hash ignores x, so a whole row shares one value and reads as a brushed streak.
        const double brush = NoiseHash(0, y, o.seed) * 0.15 + Fbm(u * 0.2, v * 8, 2, o.seed) * 0.2;
        out = Mix(o.color1, o.color2, 0.55 + brush + 0.1 * NoiseHash(int(pu), int(pv), o.seed));
        // Seams take the first 2 percent of a panel at its left and top. Rivets are tested only
        // after them, within 6 percent of the panel's corners, so they never cover a seam.
        if (fu < 0.02 || fv < 0.02)
            out = Mix(out, 0x000000, 0.6);
        else if ((fu < 0.06 || fu > 0.94) && (fv < 0.06 || fv > 0.94))
            out = Mix(out, 0xFFFFFF, 0.4);
    } else if (kind == "standard") {
        // This pattern counts texels, not u and v, so its squares stay 16 texels wide at any
        // texture size.
        out = ((x / 16 + y / 16) & 1) ? 0x303848 : 0x606878;
        if (x % 64 == 0 || y % 64 == 0) out = 0xA0A8B8;
    } else
        return false;
    return true;
}

}  // namespace

// All options are checked before any texel is made, and the picture is complete in memory before
// the file is written. A usage error therefore never touches OUT.bmp.
int CmdTexture(int argc, char** argv)
{
    tool_scope_t scope("texture");
    static constexpr cli_option_t options[] = {{"--size", true},  {"--seed", true},   {"--scale", true},
                                               {"--color", true}, {"--color2", true}, {"--8bit", false}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 2, &args, &why)) return UsageError(why);
    if (args.positional.size() < 2) return UsageError(args.positional.empty() ? "which kind?" : "where to? (OUT.bmp)");
    const std::string kind = args.positional[0];
    const char* out = args.positional[1].c_str();
    texture_opts_t o;
    // These kinds are brightness maps, so they are written as 8-bit even without --8bit.
    if (kind == "zsmask" || kind == "spot" || kind == "bumps" || kind == "falloff") o.gray8 = true;
    for (const auto& [a, v] : args.given) {
        const char* val = v.c_str();
        long n = 0;
        if (a == "--8bit") {
            o.gray8 = true;
        } else if (a == "--size") {
            // "512x256" sets both sides. Without an x the first part is the whole text, so "512"
            // means 512 by 512.
            const size_t x = v.find('x');
            long h = 0;
            if (!ParseIntIn(v.substr(0, x).c_str(), 1, 4096, &n) ||
                (x != std::string::npos && !ParseIntIn(v.substr(x + 1).c_str(), 1, 4096, &h)))
                return UsageError("--size '" + v + "': W or WxH, whole numbers");
            o.width = int(n);
            o.height = x == std::string::npos ? o.width : int(h);
        } else if (a == "--seed") {
            if (!ParseIntIn(val, -2147483647L, 2147483647L, &n))
                return UsageError("--seed '" + v + "' is not a whole number");
            o.seed = int(n);
        } else if (a == "--scale") {
            if (!ParseFinite(val, &o.scale) || o.scale <= 0 || o.scale > 1024)
                return UsageError("--scale '" + v + "': a number above 0, at most 1024");
        } else {
            // One to six hexadecimal digits are all that pass, so the conversion below cannot fail
            // or overflow. Shorter values fill from the right: "ff" is pure blue.
            if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return UsageError(a + " '" + v + "' is not a colour RRGGBB in hexadecimal");
            (a == "--color" ? o.color1 : o.color2) = uint32_t(std::strtoul(val, nullptr, 16));
        }
    }
    if (!PowerOfTwo(o.width) || !PowerOfTwo(o.height)) return UsageError("sizes must be powers of two from 4 to 4096");
    std::vector<uint32_t> px(size_t(o.width) * o.height);
    // Samples are taken at texel centres, so u and v never reach 0 or 1 exactly. An unknown kind
    // is noticed at the first texel.
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x)
            if (!Texel(kind, o, (x + 0.5) / o.width, (y + 0.5) / o.height, x, y, px[size_t(y) * o.width + x])) {
                return UsageError("unknown kind '" + kind + "'");
            }
    int ok;
    if (o.gray8) {
        std::vector<uint8_t> g(px.size());
        // The weights 77, 150 and 29 add up to 256, so the shift by 8 leaves grays unchanged and
        // white stays at 255.
        for (size_t i = 0; i < px.size(); ++i)  // brightness, as the maps are read
            g[i] = uint8_t((((px[i] >> 16) & 0xFF) * 77 + ((px[i] >> 8) & 0xFF) * 150 + (px[i] & 0xFF) * 29) >> 8);
        ok = WriteBMP8(out, g.data(), o.width, o.height);
    } else
        ok = WriteBMP24(out, px.data(), o.width, o.height);
    return ok ? 0 : 1;
}
