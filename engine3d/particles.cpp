// Particle systems. Random draws use the C library's rand in a fixed order
// (position x, y, z, then velocity x, y, z, then life), so a seeded run
// repeats exactly.
#include "engine3d/particles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine3d/pipeline.h"
#include "raster/raster.h"

const char partnames[9][20] = {"Test", "Rain", "Vulcan", "Fire", "Color", "Red", "Green", "Blue", "Expl"};

namespace {

enum : int32_t {
    KIND_TEST = 0,
    KIND_RAIN = 1,
    KIND_VULCAN = 2,
    KIND_FIRE = 3,
    KIND_COLOR = 4,
    KIND_RED = 5,
    KIND_GREEN = 6,
    KIND_BLUE = 7,
    KIND_EXPL = 8,
};

constexpr int PALETTE_SIZE = 256;
constexpr int FIRE_ENTRIES = 100;  // Fire lives stay below this
constexpr int DIM_LIVES = 50;      // the glow around a particle lags this many lives

bool KnownKind(int32_t kind) { return kind >= KIND_TEST && kind <= KIND_EXPL; }

// R(n): 0 .. n - 1.
float R(int n) { return static_cast<float>(std::rand() % n); }

// trunc toward zero of a non-negative palette value, kept to a byte.
uint32_t Channel(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF; }

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

struct rgb_t {
    float r, g, b;
};

// n entries from a towards b: the running value advances by (b - a) / n in
// floats and is truncated per entry, so b itself is never quite reached.
void Ramp(uint32_t* out, int n, rgb_t a, rgb_t b)
{
    const float fn = static_cast<float>(n);
    const rgb_t step{(b.r - a.r) / fn, (b.g - a.g) / fn, (b.b - a.b) / fn};
    rgb_t c = a;
    for (int j = 0; j < n; j++) {
        out[j] = Rgb(Channel(c.r), Channel(c.g), Channel(c.b));
        c.r += step.r;
        c.g += step.g;
        c.b += step.b;
    }
}

void BuildPalette(partsys_t* sys)
{
    uint32_t* pal = sys->palette;
    switch (sys->kind) {
    case KIND_TEST:
        for (int i = 0; i < PALETTE_SIZE; i++) {
            float f = static_cast<float>(i) / 255.0f;
            pal[i] = Rgb(Channel(f * 250.0f), Channel(f * 250.0f), Channel(f * 170.0f));
        }
        break;
    case KIND_RAIN:
        for (int i = 0; i < PALETTE_SIZE; i++) {
            float fi = static_cast<float>(i);
            uint32_t r = Channel((R(30) + 200.0f) * fi / 255.0f);
            uint32_t g = Channel((R(30) + 200.0f) * fi / 255.0f);
            pal[i] = Rgb(r, g, Channel(fi / 255.0f * 240.0f));
        }
        break;
    case KIND_VULCAN:
        for (int i = 0; i < PALETTE_SIZE; i++) {
            float f = static_cast<float>(i) / 255.0f;
            pal[i] = Rgb(Channel(f * 220.0f), Channel(f * 120.0f), Channel(f * 50.0f));
        }
        break;
    case KIND_FIRE:
        for (int i = 0; i < 40; i++) {
            uint32_t v = Channel(200.0f - static_cast<float>(i) / 40.0f * 100.0f);
            pal[FIRE_ENTRIES - 1 - i] = Rgb(v, v, 255);
        }
        for (int i = 40; i < FIRE_ENTRIES; i++) {
            float k = static_cast<float>(i - 40) / 70.0f;
            pal[FIRE_ENTRIES - 1 - i] =
                Rgb(Channel(k * 130.0f + 100.0f), Channel(k * 70.0f + 100.0f), Channel(255.0f - k * 200.0f));
        }
        break;
    case KIND_COLOR:
        Ramp(pal, 64, {255, 0, 0}, {0, 255, 0});
        Ramp(pal + 64, 64, {0, 255, 0}, {0, 0, 255});
        Ramp(pal + 128, 64, {0, 0, 255}, {255, 0, 255});
        Ramp(pal + 192, 64, {255, 0, 255}, {0, 255, 0});
        break;
    case KIND_RED:
        Ramp(pal, PALETTE_SIZE, {0, 0, 0}, {255, 64, 64});
        break;
    case KIND_GREEN:
        Ramp(pal, PALETTE_SIZE, {0, 0, 0}, {64, 255, 64});
        break;
    case KIND_BLUE:
        Ramp(pal, PALETTE_SIZE, {0, 0, 0}, {64, 64, 255});
        break;
    case KIND_EXPL:
        Ramp(pal, PALETTE_SIZE, {64, 0, 0}, {255, 208, 64});
        break;
    default:
        break;  // an unknown kind has no palette
    }
}

// Per-channel saturating add of blue, green and red, two channels at a
// time; the result's top byte is 0.
uint32_t AddRgb(uint32_t a, uint32_t b)
{
    uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu);
    uint32_t g = (a & 0xFF00u) + (b & 0xFF00u);
    const uint32_t rb_carry = rb & 0x1000100u, g_carry = g & 0x10000u;
    rb |= rb_carry - (rb_carry >> 8);  // a carried channel becomes 255
    g |= g_carry - (g_carry >> 8);
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

}  // namespace

void EmitParticle(partsys_t* sys, int index)
{
    particle_t& p = sys->items[index];
    const float* o = sys->origin;
    const float* d = sys->dir;
    auto spread = [&](int n, float minus) {
        for (int c = 0; c < 3; c++) p.pos[c] = o[c] + R(n) - minus;
    };
    switch (sys->kind) {
    case KIND_TEST:
        spread(10, 0);
        for (float& v : p.vel) v = R(100) / 100.0f - 0.5f;
        p.life = static_cast<int32_t>(R(250));
        break;
    case KIND_RAIN: {
        float k = R(100) / 20.0f + 2.0f;
        spread(4, 0);
        for (int c = 0; c < 3; c++) p.vel[c] = k * d[c];
        p.life = static_cast<int32_t>(R(200));
        break;
    }
    case KIND_VULCAN:
        spread(10, 0);
        p.vel[0] = R(100) / 100.0f - 0.5f;
        p.vel[1] = R(100) / 50.0f + 1.0f;
        p.vel[2] = R(100) / 100.0f - 0.5f;
        p.life = static_cast<int32_t>(R(200));
        break;
    case KIND_FIRE:
        spread(5, 0);
        p.vel[0] = R(100) / 1000.0f - 0.05f;
        p.vel[1] = R(100) / 300.0f + 0.1f;
        p.vel[2] = R(100) / 1000.0f - 0.05f;
        p.life = static_cast<int32_t>(R(100));
        break;
    case KIND_COLOR:
        spread(5, 0);
        for (float& v : p.vel) v = R(100) / 1000.0f - 0.05f;
        p.life = static_cast<int32_t>(R(255));
        break;
    case KIND_RED:
    case KIND_GREEN:
    case KIND_BLUE:
        spread(10, 5);
        p.vel[0] = R(100) / 1000.0f - 0.05f;
        p.vel[1] = R(100) / 1000.0f - 0.1f;
        p.vel[2] = R(100) / 1000.0f - 0.05f;
        p.life = static_cast<int32_t>(R(255));
        break;
    case KIND_EXPL:
        spread(10, 5);
        p.vel[0] = R(100) / 100.0f - 0.5f;
        p.vel[1] = R(100) / 100.0f;
        p.vel[2] = R(100) / 100.0f - 0.5f;
        p.life = static_cast<int32_t>(R(255));
        break;
    default:
        break;  // other kinds emit nothing
    }
}

void InitParticles(partsys_t* sys)
{
    for (int i = 0; i < sys->count; i++) EmitParticle(sys, i);
    // Every particle is re-emitted at the first update.
    for (int i = 0; i < sys->count; i++) sys->items[i].life = 0;
    BuildPalette(sys);
}

void StepParticles(partsys_t* sys)
{
    // A system of an unknown kind never emits, so its particles stay idle.
    if (!KnownKind(sys->kind)) return;
    for (int i = 0; i < sys->count; i++) {
        particle_t& p = sys->items[i];
        if (--p.life <= 0) {
            EmitParticle(sys, i);  // the new particle does not move this step
            continue;
        }
        for (int c = 0; c < 3; c++) p.pos[c] += p.vel[c];
        switch (sys->kind) {
        case KIND_TEST:
            p.vel[0] = 0.9f * p.vel[0] + 0.3f * (R(100) / 100.0f - 0.5f);
            p.vel[2] = 0.9f * p.vel[2] + 0.3f * (R(100) / 100.0f - 0.5f);
            p.vel[1] -= 0.01f;
            break;
        case KIND_RAIN:
            p.vel[0] *= 0.98f;
            p.vel[2] *= 0.98f;
            p.vel[1] -= 0.06f;
            break;
        case KIND_VULCAN:
            p.vel[0] = 0.96f * p.vel[0] + 0.2f * (R(100) / 100.0f - 0.5f);
            p.vel[2] = 0.96f * p.vel[2] + 0.2f * (R(100) / 100.0f - 0.5f);
            p.vel[1] -= 0.01f;
            break;
        case KIND_FIRE:
            p.vel[0] *= 0.99f;
            p.vel[2] *= 0.99f;
            p.vel[1] += 0.001f;
            break;
        default:
            break;
        }
    }
}

void UpdateParticles(zo3d_t* scene, int i, float t)
{
    partsys_t* sys = static_cast<partsys_t*>(scene->objects[i].data);
    if (scene->objects[FindRoot(*scene, i)].keys <= 0) {
        StepParticles(sys);
        return;
    }
    // The emitter follows its track: origin and dir (a second point, not a
    // direction) go to world space for this step only.
    SetCamera(0, 0, 0, 0, 0, 0);
    PushObjectChain(t, *scene, i);
    float origin[3], dir[3];
    std::memcpy(origin, sys->origin, sizeof origin);
    std::memcpy(dir, sys->dir, sizeof dir);
    TransformInPlace(sys->origin);
    TransformInPlace(sys->dir);
    StepParticles(sys);
    std::memcpy(sys->origin, origin, sizeof origin);
    std::memcpy(sys->dir, dir, sizeof dir);
}

void DrawParticles(uint32_t* frame, const partsys_t* sys)
{
    const uint16_t* zb = raster_zbuffer;
    if (!KnownKind(sys->kind) || !zb || !frame) return;
    const int W = raster_viewport.width, H = raster_viewport.height;
    const float f = raster_viewport.focal;
    const float half_w = static_cast<float>(W / 2), half_h = static_cast<float>(H / 2);
    for (int i = 0; i < sys->count; i++) {
        const particle_t& p = sys->items[i];
        float v[3];
        TransformPoint(v, p.pos);
        if (!(v[2] > NEAR_Z)) continue;
        float fx = v[0] * f / v[2] + half_w;
        float fy = -v[1] * f / v[2] + half_h;
        // Compared as floats first so that no far-off value reaches an int.
        if (!(fx > 1.0f && fx < static_cast<float>(W - 1) && fy > 1.0f && fy < static_cast<float>(H - 1))) continue;
        int sx = static_cast<int>(fx), sy = static_cast<int>(fy);
        if (!(sx > 1 && sx < W - 1 && sy > 1 && sy < H - 1)) continue;
        if (zb[sy * W + sx] >= PointDepth(v[2])) continue;  // something nearer is drawn there
        int life = std::clamp<int>(p.life, 0, PALETTE_SIZE - 1);
        uint32_t c1 = sys->palette[life];
        uint32_t c2 = sys->palette[std::max(life - DIM_LIVES, 0)];
        uint32_t* px = frame + (sy - 1) * W + sx;
        px[0] = AddRgb(px[0], c1);
        px[-1] = AddRgb(px[-1], c2);
        px[1] = AddRgb(px[1], c2);
        px[-W] = AddRgb(px[-W], c2);
        px[W] = AddRgb(px[W], c2);
    }
}
