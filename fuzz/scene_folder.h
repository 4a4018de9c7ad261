// The start folder of the scene fuzzers: a fresh temporary folder, made the
// working directory, holding a texture or map of every kind the scene loader
// and the engine look for, in the sizes the passes need, so that inputs reach
// the bump set-up, the light maps, the shadows and the sprites:
//   tex.bmp      24-bit 128 x 128   face textures, bump model textures
//   small.bmp    24-bit 16 x 16     sprites, small textures
//   UP.BMP       24-bit 32 x 32     found through the ".BMP" spelling
//   odd.bmp      24-bit 12 x 8      a size the rasteriser cannot address
//   pic.jpg      JPEG 16 x 16       found through the ".JPG" fallback
//   map.bmp      8-bit 128 x 128    second maps, light maps, bump height map
//   tiny.bmp     8-bit 16 x 16      a map smaller than the fills address
//   wide.bmp     8-bit 256 x 128    a bump map larger than its model's texture
//   lens.bmp, standard.bmp, zs_mask.bmp   what engine start-up reads
// The seeds in fuzz/corpus/scene and fuzz/corpus/outro name these files
// (fuzz/seeds/scene.desc). The folder is removed at exit.
#pragma once
#include <cstdint>
#include <filesystem>

#include "data/archive.h"
#include "engine3d/textures.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace fuzz_folder {

// A w x h picture with a pattern, so that gradients and shading are not
// flat: 24-bit colours or 8-bit grey indices.
inline std::vector<uint8_t> Bmp(int w, int h, bool eight)
{
    auto pattern = [](int x, int y) { return uint32_t(uint8_t((x * 7) ^ (y * 13))); };
    if (eight) return support::Bmp8(w, h, pattern);
    return support::Bmp24(w, h, [&](int x, int y) {
        return uint32_t(uint8_t(y * 255 / h)) << 16 | uint32_t(uint8_t(x * 255 / w)) << 8 | pattern(x, y);
    });
}

// Makes the folder (removed at exit), enters it and writes the files. False
// when that fails.
inline bool Make(const char* prefix)
{
    static support::temp_folder_t folder(prefix, true);
    if (!folder.made()) return false;
    struct item_t {
        const char* name;
        int w, h;
        bool eight;
    } items[] = {
        {"tex.bmp", 128, 128, false},    {"small.bmp", 16, 16, false}, {"UP.BMP", 32, 32, false},
        {"odd.bmp", 12, 8, false},       {"map.bmp", 128, 128, true},  {"tiny.bmp", 16, 16, true},
        {"wide.bmp", 256, 128, true},    {"lens.bmp", 16, 16, false},  {"standard.bmp", 128, 128, false},
        {"zs_mask.bmp", 256, 256, true},
    };
    for (const item_t& it : items) support::WriteFile(it.name, Bmp(it.w, it.h, it.eight));
    std::error_code ec;
    std::filesystem::copy_file(VUSK_SOURCE_DIR "/fuzz/corpus/image/prog.jpg", "pic.jpg", ec);
    return !ec;
}

// The folder made and entered, no archive, and the engine started for a
// w x h frame. False when any of it fails.
inline bool StartEngine(const char* prefix, int w, int h)
{
    if (!Make(prefix)) return false;
    pfsetarchive("none.dat");
    return InitEngine(w, h) == 1;
}

}  // namespace fuzz_folder
