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
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_folder {

inline std::string& Path()
{
    static std::string path;
    return path;
}

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A bottom-up BMP of w x h: 24-bit colours or 8-bit grey indices, with a
// pattern, so that gradients and shading are not flat.
inline std::vector<uint8_t> Bmp(int w, int h, bool eight)
{
    const int bpp = eight ? 8 : 24;
    const int row = (w * bpp / 8 + 3) & ~3;
    const int palette = eight ? 1024 : 0;
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, uint32_t(54 + palette + row * h));
    Put32(b, 0);
    Put32(b, uint32_t(54 + palette));
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    for (uint32_t v : {0u, uint32_t(row * h), 2835u, 2835u, eight ? 256u : 0u, 0u}) Put32(b, v);
    for (int i = 0; eight && i < 256; i++) Put32(b, uint32_t(i * 0x010101));
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint8_t v = uint8_t((x * 7) ^ (y * 13));
            b.push_back(v);
            if (!eight) {
                b.push_back(uint8_t(x * 255 / w));
                b.push_back(uint8_t(y * 255 / h));
            }
        }
        b.resize(b.size() + std::size_t(row - w * bpp / 8), 0);
    }
    return b;
}

inline void Write(const char* name, const std::vector<uint8_t>& bytes)
{
    if (std::FILE* f = std::fopen(name, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

inline void Remove()
{
    std::error_code ec;
    std::filesystem::remove_all(Path(), ec);
}

// Makes the folder and enters it. False when that fails.
inline bool Make(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) return false;
    Path() = tmpl;
    std::atexit(Remove);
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
    for (const item_t& it : items) Write(it.name, Bmp(it.w, it.h, it.eight));
    std::error_code ec;
    std::filesystem::copy_file(VUSK_SOURCE_DIR "/fuzz/corpus/image/prog.jpg", "pic.jpg", ec);
    return !ec;
}

}  // namespace fuzz_folder
