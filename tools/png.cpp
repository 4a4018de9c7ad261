// PNG writer over libpng, with libpng's error jump kept inside this file.
#include "tools/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxSide = 1 << 16;

// One writer for both formats: `row` fills a packed row of `channels` bytes
// per pixel for image row y.
template <typename RowFn>
int WriteRows(const char* path, int width, int height, int channels, RowFn row)
{
    if (!path || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before the jump target so that a longjmp cannot skip its release.
    std::vector<png_byte> line(static_cast<size_t>(width) * channels);
    volatile bool ok = false;  // read after a longjmp
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            row(y, line.data());
            png_write_row(png, line.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok ? 1 : 0;
}

}  // namespace

int WritePNG(const char* path, const uint32_t* pixels, int width, int height)
{
    if (!pixels) return 0;
    return WriteRows(path, width, height, 3, [&](int y, png_byte* out) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[3 * x + 0] = static_cast<png_byte>(in[x] >> 16);
            out[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
            out[3 * x + 2] = static_cast<png_byte>(in[x]);
        }
    });
}

int WritePNGGray(const char* path, const uint8_t* pixels, int width, int height)
{
    if (!pixels) return 0;
    return WriteRows(path, width, height, 1, [&](int y, png_byte* out) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = in[x];
    });
}
