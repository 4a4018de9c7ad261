// Image files: 24-bit and 8-bit BMP and JPEG, read through the data archive
// (pfopen) into 32-bit pixels 0x00RRGGBB (top byte 0, top row first, pitch =
// width). Loaders show nothing: failure is a null result, the caller reports.
//
// Files are outside input: a header claiming a width or height outside
// 1..IMAGE_MAX_SIDE, or more than IMAGE_MAX_PIXELS pixels, is refused before
// anything is allocated; rows missing from a short BMP come out black.
#pragma once
#include <cstdint>

// A loaded image. `pixels` comes from StackheapAlloc and is owned by whoever
// holds the record (release with StackheapFree); null means "not loaded".
struct bitmap_t {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr int32_t IMAGE_MAX_SIDE = 16384;          // pixels per side
inline constexpr int64_t IMAGE_MAX_PIXELS = int64_t{1} << 26;  // 64 Mpixel, 256 MiB

// Reads an uncompressed 24-bit BMP with bottom-up rows (positive height).
// Returns width x height pixels from the stack heap (caller frees), or null.
// *width and *height are written as soon as they are read from the file, also
// when a later step fails; either pointer may be null.
uint32_t* LoadBMP32(const char* name, int32_t* width, int32_t* height);

// Reads a JPEG (colour, or grayscale expanded to gray RGB) through libjpeg.
// The file must be loose on disk or a stored (uncompressed) archive member:
// the decoder reads the handle's raw stream. Same results and out-parameter
// rule as LoadBMP32; a truncated or corrupt file gives null and leaks nothing
// (libjpeg's own message goes to standard error).
uint32_t* LoadJPG(const char* name, int32_t* width, int32_t* height);

// LoadBMP32, and when that yields null for any reason LoadJPG on the same name
// (the extension plays no part). `pixels` is null when both fail.
bitmap_t LoadBitmap32(const char* name);

// LoadBMP32 resampled to exactly want_width x want_height (nearest neighbour,
// float steps source/wanted). When the file already has that size the loaded
// array itself is returned. Null when loading or allocating fails or a wanted
// side is not positive.
uint32_t* LoadBMP32Sized(const char* name, int32_t want_width, int32_t want_height);

// Reads an 8-bit BMP as one palette index per pixel (the palette is skipped),
// width x height bytes from the stack heap, top row first, pitch = width.
// A file whose bit depth is not 8 is handed to LoadBMP32 instead and the
// result then holds width x height 32-bit pixels: *bytes_per_pixel (optional)
// tells which, 1 or 4. Out-parameter rule as LoadBMP32.
uint8_t* LoadBMP8(const char* name, int32_t* width, int32_t* height,
                  int32_t* bytes_per_pixel = nullptr);

// LoadBMP8 resampled to exactly want_width x want_height pixels, as
// LoadBMP32Sized. When LoadBMP8 fell back to 32-bit pixels they are resampled
// as 32-bit pixels (*bytes_per_pixel = 4), so the block is never smaller than
// want_width x want_height bytes.
uint8_t* LoadBMP8Sized(const char* name, int32_t want_width, int32_t want_height,
                       int32_t* bytes_per_pixel = nullptr);
