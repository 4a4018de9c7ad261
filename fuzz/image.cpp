// Fuzz target for the image loaders: the input becomes the one stored member
// of an archive in a temporary folder and is read by every BMP and JPEG
// loader, as the magazine and the 3D engine would, also within the bounds of
// a use and a budget; what loads is scaled as a texture would be, and the
// header's size is read without decoding. (An archive rather than a loose
// file: loose names are relative to the working directory, which libFuzzer
// needs for its own corpus paths.)
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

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
    static const support::temp_folder_t folder("vusk-fuzz-image");  // removed at exit
    if (!folder.made()) std::abort();
    std::snprintf(archive_path, sizeof archive_path, "%s", (folder / "fuzz.dat").string().c_str());
    StackheapInit(0);
    // Small enough that claims inside the loaders' own caps meet it.
    SetPictureBudget(std::size_t{64} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as the archive's one stored member.
    const std::vector<uint8_t> archive =
        support::ArchiveFile({support::StoredMember(kName, std::span<const uint8_t>(data, size))});
    if (!support::WriteFile(archive_path, archive)) std::abort();
    if (!pfsetarchive(archive_path)) std::abort();

    int32_t w = 0, h = 0, bpp = 0;
    PictureSizeFromBytes(std::span<const uint8_t>(data, size), &w, &h);
    constexpr picture_limit_t small{64, 48, false, "a small picture"};
    constexpr picture_limit_t exact{16, 8, true, "an exact picture"};
    const int64_t claimed = ClaimedBmpPixels(data, size);
    if (claimed <= kBmpFuzzPixels) {
        StackheapFree(LoadBMP32(kName, &w, &h));
        StackheapFree(LoadBMP8(kName, &w, &h, &bpp));
        StackheapFree(LoadBMP8(kName, &w, &h, &bpp, small));
        StackheapFree(LoadBMP32Sized(kName, 7, 5));
        StackheapFree(LoadBMP8Sized(kName, 5, 3, &bpp));
        const bitmap_t b = LoadBitmap32(kName);
        if (b.pixels && b.width <= 256 && b.height <= 256) {
            // As a texture loader scales it: up to the next power of two, and down.
            StackheapFree(ScalePicture(b.pixels, b.width, b.height, int32_t(std::bit_ceil(uint32_t(b.width))),
                                       int32_t(std::bit_ceil(uint32_t(b.height)))));
            StackheapFree(ScalePicture(b.pixels, b.width, b.height, 3, 2));
        }
        StackheapFree(b.pixels);
    }
    StackheapFree(LoadJPG(kName, &w, &h));
    StackheapFree(LoadPicture(kName, IMAGE_JPEG, small).pixels);
    StackheapFree(LoadPicture(kName, IMAGE_BMP, exact).pixels);
    return 0;
}
