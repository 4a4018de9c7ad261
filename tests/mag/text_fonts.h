// Test helper for the text output and menu tests: the DejaVu fonts
// installed under the names the magazine asks for, and pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/builders.h"

namespace testfonts {

// Copies a DejaVu face into the working directory as `name`.
inline void InstallFont(const char* dejavu_file, const std::string& name)
{
    EXPECT_TRUE(support::CopyDejaVu(dejavu_file, name)) << dejavu_file;
}

// verdana.TTF, verdanaB.TTF, verdanaI.TTF, verdanaZ.TTF from DejaVu Sans.
inline void InstallVerdana() { EXPECT_TRUE(support::CopyVerdana(".")); }

// Writes a 24-bit bottom-up BMP of width x height pixels 0x00RRGGBB.
inline void WriteBmp(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height)
{
    support::WriteFile(name,
                       support::Bmp24(width, height, [&](int x, int y) { return pixels[size_t(y) * width + x]; }));
}

}  // namespace testfonts
