// Test helper for the text output and menu tests: a temporary magazine
// folder, made the working directory, with the DejaVu fonts installed under
// the names the magazine asks for.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "tests/portable.h"

namespace testfonts {

inline const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Creates a fresh temp folder, enters it and returns its path.
inline std::filesystem::path EnterTempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "vusk-mag-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    std::filesystem::path dir(templ);
    std::filesystem::current_path(dir);
    return dir;
}

// Copies a DejaVu face into the working directory as `name`.
inline void InstallFont(const char* dejavu_file, const std::string& name)
{
    std::filesystem::copy_file(std::string(kDejaVu) + dejavu_file, name,
                               std::filesystem::copy_options::overwrite_existing);
}

// verdana.TTF, verdanaB.TTF, verdanaI.TTF, verdanaZ.TTF from DejaVu Sans.
inline void InstallVerdana()
{
    InstallFont("DejaVuSans.ttf", "verdana.TTF");
    InstallFont("DejaVuSans-Bold.ttf", "verdanaB.TTF");
    InstallFont("DejaVuSans-Oblique.ttf", "verdanaI.TTF");
    InstallFont("DejaVuSans-BoldOblique.ttf", "verdanaZ.TTF");
}

// Writes a 24-bit bottom-up BMP of width x height pixels 0x00RRGGBB.
inline void WriteBmp(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height)
{
    int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + size_t(row) * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));  // file size
    put32(10, 54);                 // pixel data offset
    put32(14, 40);                 // info header size
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));  // positive: bottom-up rows
    f[26] = 1;                    // planes
    f[28] = 24;                   // bits per pixel
    put32(34, uint32_t(row * height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[size_t(y) * width + x];
            size_t at = 54 + size_t(height - 1 - y) * row + size_t(x) * 3;
            f[at] = uint8_t(p);
            f[at + 1] = uint8_t(p >> 8);
            f[at + 2] = uint8_t(p >> 16);
        }
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

}  // namespace testfonts
