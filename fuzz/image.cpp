// Fuzz target for the image loaders: the input becomes the one stored member
// of an archive in a temporary folder and is read by every BMP and JPEG
// loader, as the magazine and the 3D engine would. (An archive rather than a
// loose file: loose names are relative to the working directory, which
// libFuzzer needs for its own corpus paths.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "temp_folder.h"

namespace {

constexpr const char* kName = "vusk-fuzz-input.img";
char archive_path[128];  // pfsetarchive takes up to 127 characters

// BMP sizes are legal up to 64 Mpixel; converting such a picture takes long
// enough to stall the search, so claims above this only reach the JPEG side
// (the size checks in front of the allocation are the same code either way).
constexpr int64_t kBmpFuzzPixels = int64_t{1} << 22;

int64_t ClaimedBmpPixels(const uint8_t* data, size_t size)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return 0;
    auto get = [&](size_t at) {
        return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24);
    };
    return int64_t(get(18)) * int64_t(get(22));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::snprintf(archive_path, sizeof archive_path, "%s/fuzz.dat", fuzz_temp::Make("vusk-fuzz-image").c_str());
    StackheapInit(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Header (8 bytes not read, directory offset, entry count 1), the member's
    // bytes at 16, then its directory entry: offset, method 0, sizes, name.
    FILE* f = std::fopen(archive_path, "wb");
    if (!f) std::abort();
    auto put32 = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    std::fwrite("VUSKFUZZ", 1, 8, f);
    put32(uint32_t(16 + size));
    put32(1);
    if (size) std::fwrite(data, 1, size, f);
    put32(16);
    put32(ARCHIVE_STORED);
    put32(uint32_t(size));
    put32(uint32_t(size));
    char name[ARCHIVE_NAME_SIZE] = {};
    std::snprintf(name, sizeof name, "%s", kName);
    std::fwrite(name, 1, sizeof name, f);
    std::fclose(f);
    if (!pfsetarchive(archive_path)) std::abort();

    int32_t w = 0, h = 0, bpp = 0;
    const int64_t claimed = ClaimedBmpPixels(data, size);
    if (claimed <= kBmpFuzzPixels) {
        StackheapFree(LoadBMP32(kName, &w, &h));
        StackheapFree(LoadBMP8(kName, &w, &h, &bpp));
        StackheapFree(LoadBMP32Sized(kName, 7, 5));
        StackheapFree(LoadBMP8Sized(kName, 5, 3, &bpp));
        StackheapFree(LoadBitmap32(kName).pixels);
    }
    StackheapFree(LoadJPG(kName, &w, &h));
    return 0;
}
