// The icon and the loading picture, drawn in code so that neither can be
// missing: a night-sky gradient with stars, a ringed planet, and the name;
// the icon a disc of that sky with a pale "V", drawn from outlines.
#include "shell/artwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/font.h"

namespace {

std::array<uint32_t, LOADING_PICTURE_W * LOADING_PICTURE_H> loading;
std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon;
bool drawn = false;
bool icon_drawn = false;

uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

uint32_t Blend(uint32_t a, uint32_t b, float t)
{
    auto ch = [&](int s) {
        const float x = float((a >> s) & 0xFF), y = float((b >> s) & 0xFF);
        return int(x + (y - x) * t + 0.5f);
    };
    return Rgb(ch(16), ch(8), ch(0));
}

// Text enlarged `scale` times: drawn once at 1:1 into a scratch line, then
// each set pixel becomes a scale x scale block.
void BigText(uint32_t* pixels, int w, int h, int x, int y, const char* text, int scale, uint32_t color)
{
    constexpr int SCRATCH_W = 128;
    std::array<uint32_t, SCRATCH_W * FONT_HEIGHT> scratch{};
    FontDrawText(scratch.data(), SCRATCH_W, FONT_HEIGHT, 0, 0, text, 1);
    for (int sy = 0; sy < FONT_HEIGHT; ++sy)
        for (int sx = 0; sx < SCRATCH_W; ++sx)
            if (scratch[sy * SCRATCH_W + sx])
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i) {
                        const int px = x + sx * scale + i, py = y + sy * scale + j;
                        if (px >= 0 && py >= 0 && px < w && py < h) pixels[py * w + px] = color;
                    }
}

void DrawLoading()
{
    constexpr int W = LOADING_PICTURE_W, H = LOADING_PICTURE_H;
    uint32_t* p = loading.data();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[y * W + x] = Blend(Rgb(8, 10, 40), Rgb(60, 20, 80), float(y) / H * 0.7f + float(x) / W * 0.3f);
    // Stars from a fixed linear congruential sequence.
    uint32_t seed = 12345;
    for (int i = 0; i < 70; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int((seed >> 8) % W);
        seed = seed * 1103515245u + 12345u;
        const int y = int((seed >> 8) % H);
        const int v = 120 + int((seed >> 20) % 136);
        p[y * W + x] = Rgb(v, v, v + 20);
    }
    // The planet, lit from the upper left, with a ring in front.
    const float cx = 188, cy = 52, r = 30;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = (x - cx) / r, dy = (y - cy) / r;
            const float d2 = dx * dx + dy * dy;
            if (d2 <= 1.0f) {
                const float dz = std::sqrt(1.0f - d2);
                const float light = std::max(0.0f, -0.5f * dx - 0.5f * dy + 0.7f * dz);
                const float band = 0.5f + 0.5f * std::sin(dy * 9.0f);
                const uint32_t base = Blend(Rgb(200, 120, 60), Rgb(240, 190, 120), band);
                p[y * W + x] = Blend(Rgb(10, 5, 20), base, std::min(1.0f, 0.15f + light));
            }
            const float rx = (x - cx) / (r * 1.9f), ry = (y - cy) / (r * 0.45f);
            const float e = rx * rx + ry * ry;
            if (e > 0.72f && e < 1.0f && (y > cy || d2 > 1.0f))
                p[y * W + x] = Blend(p[y * W + x], Rgb(220, 200, 170), 0.75f);
        }
    BigText(p, W, H, 19, 11, "Vusk", 4, Rgb(0, 0, 0));
    BigText(p, W, H, 16, 8, "Vusk", 4, Rgb(250, 240, 200));
    FontDrawText(p, W, H, 18, 70, "the electronic magazine", Rgb(200, 200, 230));
    FontDrawText(p, W, H, 18, 88, "loading ...", Rgb(255, 220, 120));
    // A one-pixel frame.
    for (int x = 0; x < W; ++x) {
        p[x] = Rgb(150, 150, 190);
        p[(H - 1) * W + x] = Rgb(20, 20, 50);
    }
    for (int y = 0; y < H; ++y) {
        p[y * W] = Rgb(150, 150, 190);
        p[y * W + W - 1] = Rgb(20, 20, 50);
    }

    drawn = true;
}

// ---- the icon ----
//
// One drawing in the unit square (x right, y down), rasterised for each size
// by sampling every pixel on a grid of ICON_SAMPLES x ICON_SAMPLES points:
// a pixel's colour is the mean colour of the samples the drawing covers, its
// alpha the part of the samples it covers. So edges are smooth at 16 pixels
// and at 256 alike.

constexpr int ICON_SAMPLES = 8;

struct point_t {
    float x, y;
};

// The "V", as one outline.
constexpr point_t V_SHAPE[] = {
    {0.255f, 0.255f}, {0.395f, 0.255f}, {0.500f, 0.585f}, {0.605f, 0.255f},
    {0.745f, 0.255f}, {0.565f, 0.765f}, {0.435f, 0.765f},
};

// Stars on the disc: where, and their radius.
constexpr struct {
    float x, y, r;
} ICON_STARS[] = {{0.24f, 0.62f, 0.018f}, {0.33f, 0.80f, 0.012f}, {0.77f, 0.62f, 0.015f}, {0.70f, 0.82f, 0.011f}};

bool InsidePolygon(std::span<const point_t> poly, float x, float y)
{
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const point_t a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

struct sample_t {
    float r, g, b;  // 0..255
    bool covered;
};

// The drawing at one point of the unit square.
sample_t IconAt(float x, float y)
{
    constexpr float CX = 0.5f, CY = 0.5f, R = 0.47f, RIM = 0.03f;
    const float dx = x - CX, dy = y - CY;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > R) return {0, 0, 0, false};
    // The V and its shadow, a little down and right.
    if (InsidePolygon(V_SHAPE, x, y)) return {250, 240, 200, true};
    if (InsidePolygon(V_SHAPE, x - 0.025f, y - 0.03f)) return {12, 8, 40, true};
    for (const auto& s : ICON_STARS)
        if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) <= s.r * s.r) return {235, 230, 255, true};
    // The disc: dark blue to purple from the top, lit from the upper left,
    // with a pale rim.
    const float t = y;
    float r = 20 + (90 - 20) * t, g = 20 + (30 - 20) * t, b = 90 + (120 - 90) * t;
    const float light = std::max(0.0f, 1.0f - std::sqrt((x - 0.32f) * (x - 0.32f) + (y - 0.28f) * (y - 0.28f)) / 0.45f);
    r += 40 * light;
    g += 40 * light;
    b += 60 * light;
    if (d > R - RIM) {
        r = 150;
        g = 140;
        b = 210;
    }
    return {r, g, b, true};
}

}  // namespace

void DrawProgramIcon(int size, uint32_t* argb)
{
    const float step = 1.0f / float(size * ICON_SAMPLES);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < ICON_SAMPLES; ++sy)
                for (int sx = 0; sx < ICON_SAMPLES; ++sx) {
                    const sample_t s = IconAt((float(px * ICON_SAMPLES + sx) + 0.5f) * step,
                                              (float(py * ICON_SAMPLES + sy) + 0.5f) * step);
                    if (!s.covered) continue;
                    r += s.r;
                    g += s.g;
                    b += s.b;
                    ++covered;
                }
            uint32_t p = 0;
            if (covered) {
                const int a = (covered * 255 + ICON_SAMPLES * ICON_SAMPLES / 2) / (ICON_SAMPLES * ICON_SAMPLES);
                p = uint32_t(a) << 24 |
                    Rgb(int(r / float(covered) + 0.5f), int(g / float(covered) + 0.5f), int(b / float(covered) + 0.5f));
            }
            argb[py * size + px] = p;
        }
}

const uint32_t* LoadingPicture()
{
    if (!drawn) DrawLoading();
    return loading.data();
}

const uint32_t* ProgramIcon(int* width, int* height)
{
    if (!icon_drawn) {
        DrawProgramIcon(ICON_SIZE, icon.data());
        icon_drawn = true;
    }
    *width = ICON_SIZE;
    *height = ICON_SIZE;
    return icon.data();
}
