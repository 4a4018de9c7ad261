// Draws the program's icon for each size it is shipped in. Run by the build.
// Usage: vusk-icons OUT         OUT/hicolor/NxN/apps/vusk.png for each size of
//                               the desktop's icon theme (the install puts OUT
//                               under share/icons)
//        vusk-icons --ico FILE  the icon file of the Windows programs
// Every size is drawn on its own from the one outline drawing, RGBA,
// transparent outside the disc.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/artwork.h"

namespace {

constexpr int THEME_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// The icon at `size` as bytes R, G, B, A per pixel.
std::vector<uint8_t> IconRgba(int size)
{
    std::vector<uint32_t> argb(size_t(size) * size);
    DrawProgramIcon(size, argb.data());
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = uint8_t(argb[i] >> 24);
    }
    return rgba;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// An RGBA picture as a PNG file's bytes; empty when libpng fails.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int size)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_set_write_fn(png, &out, WriteToVector, nullptr);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) png_write_row(png, &rgba[size_t(y) * size * 4]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One image of an icon file below 256 pixels: a 32-bit bottom-up DIB (its
// header gives twice the height: the colour rows, then the AND mask, here all
// zero as the alpha says what shows).
std::vector<uint8_t> IcoBitmap(const std::vector<uint8_t>& rgba, int size)
{
    std::vector<uint8_t> out;
    Put32(out, 40);  // BITMAPINFOHEADER
    Put32(out, uint32_t(size));
    Put32(out, uint32_t(size * 2));
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // no compression
    const uint32_t mask_row = uint32_t((size + 31) / 32 * 4);
    Put32(out, uint32_t(size * size * 4) + mask_row * uint32_t(size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution, palette
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    out.resize(out.size() + mask_row * uint32_t(size), 0);
    return out;
}

// The icon file: its directory, then each size's image (PNG for 256 pixels,
// as Windows keeps the large one, a DIB for the others).
bool WriteIco(const std::string& path)
{
    std::vector<std::vector<uint8_t>> images;
    for (int size : ICO_SIZES) {
        const std::vector<uint8_t> rgba = IconRgba(size);
        images.push_back(size >= 256 ? EncodePng(rgba, size) : IcoBitmap(rgba, size));
        if (images.back().empty()) return false;
    }
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // an icon
    Put16(out, unsigned(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = ICO_SIZES[i];
        out.push_back(uint8_t(size >= 256 ? 0 : size));  // 0 means 256
        out.push_back(uint8_t(size >= 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

int WriteTheme(const char* out)
{
    for (int size : THEME_SIZES) {
        const std::string n = std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(out) / "hicolor" / (n + "x" + n) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string file = (dir / "vusk.png").string();
        if (ec || !WriteFile(file, EncodePng(IconRgba(size), size))) {
            std::fprintf(stderr, "vusk-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--ico")) {
        if (WriteIco(argv[2])) return 0;
        std::fprintf(stderr, "vusk-icons: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: vusk-icons OUT | vusk-icons --ico FILE\n");
        return 2;
    }
    return WriteTheme(argv[1]);
}
