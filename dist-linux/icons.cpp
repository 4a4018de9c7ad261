// Writes the program's icon, as the window shows it, into the hicolor icon
// theme's sizes: OUT/hicolor/NxN/apps/vusk.png for each N, RGBA, transparent
// outside the disc. Run by the build; the install puts OUT under share/icons.
// Usage: vusk-icons OUT
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/artwork.h"

namespace {

constexpr int SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon resampled to size x size by area: each target pixel averages the
// source pixels it covers, weighted by the covered part (a whole-number
// enlargement copies pixels, a reduction blends them). Outside the disc the
// artwork is pure black, which no pixel of the disc is: that is the
// transparent part. Colours are averaged over the opaque part only.
std::vector<uint8_t> Resample(const uint32_t* src, int n, int size)
{
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    const double scale = double(n) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            const double x0 = x * scale, x1 = (x + 1) * scale, y0 = y * scale, y1 = (y + 1) * scale;
            for (int sy = int(y0); sy < n && sy < y1; ++sy)
                for (int sx = int(x0); sx < n && sx < x1; ++sx) {
                    const double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
                    const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                    const uint32_t p = src[sy * n + sx];
                    if (!p) continue;
                    const double w = wx * wy;
                    r += w * ((p >> 16) & 0xFF);
                    g += w * ((p >> 8) & 0xFF);
                    b += w * (p & 0xFF);
                    a += w;
                }
            uint8_t* o = &rgba[(size_t(y) * size + x) * 4];
            const double area = scale * scale;
            if (a > 0) {
                o[0] = uint8_t(r / a + 0.5);
                o[1] = uint8_t(g / a + 0.5);
                o[2] = uint8_t(b / a + 0.5);
            }
            o[3] = uint8_t(std::min(255.0, a / area * 255.0 + 0.5));
        }
    return rgba;
}

bool WriteRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, int size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) png_write_row(png, &rgba[size_t(y) * size * 4]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vusk-icons OUT\n");
        return 2;
    }
    int w = 0, h = 0;
    const uint32_t* icon = ProgramIcon(&w, &h);
    for (int size : SIZES) {
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string file = (dir / "vusk.png").string();
        if (ec || !WriteRgbaPng(file, Resample(icon, w, size), size)) {
            std::fprintf(stderr, "vusk-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
