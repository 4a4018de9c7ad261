// The icon and the loading picture, drawn in code so that neither can be
// missing: a night-sky gradient with stars, a ringed planet, and the name.
#include "shell/artwork.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/font.h"

namespace {

std::array<uint32_t, LOADING_PICTURE_W * LOADING_PICTURE_H> loading;
std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon;
bool drawn = false;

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

    // The icon: a dark disc with a pale "V".
    constexpr int S = ICON_SIZE;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float dx = x - 15.5f, dy = y - 15.5f;
            icon[y * S + x] = dx * dx + dy * dy <= 15.5f * 15.5f
                                  ? Blend(Rgb(20, 20, 90), Rgb(90, 30, 120), float(y) / S)
                                  : Rgb(0, 0, 0);
        }
    BigText(icon.data(), S, S, 7, -4, "V", 3, Rgb(250, 240, 200));
    drawn = true;
}

}  // namespace

const uint32_t* LoadingPicture()
{
    if (!drawn) DrawLoading();
    return loading.data();
}

const uint32_t* ProgramIcon(int* width, int* height)
{
    if (!drawn) DrawLoading();
    *width = ICON_SIZE;
    *height = ICON_SIZE;
    return icon.data();
}
