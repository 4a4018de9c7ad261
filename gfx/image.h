// Image files: 24-bit and 8-bit BMP and JPEG, read through the data archive
// into 32-bit pixels 0x00RRGGBB (top row first, pitch = width).
#pragma once
#include <cstdint>

// A loaded image. `pixels` comes from StackheapAlloc and is owned by whoever
// holds the record (release with StackheapFree); null means "not loaded".
struct bitmap_t {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
