// The screen formats of a back buffer and their traits, in one place for the
// platform backends, the picture reduction and the display's conversion.
#pragma once
#include <cstdint>
#include <initializer_list>

// A back buffer's pixel format. Frames are converted to Rgb555, Rgb565 and
// Xrgb8888; Rgb888 (three bytes a pixel) and Unknown are formats a surface
// may come with, which the display rejects.
enum class pixel_format_t : uint8_t {
    Unknown,
    Rgb555,    // 16 bits: x rrrrr ggggg bbbbb
    Rgb565,    // 16 bits: rrrrr gggggg bbbbb
    Rgb888,    // 24 bits in three bytes: blue, green, red
    Xrgb8888,  // 32 bits: 0x00RRGGBB (the frame's own layout)
};

struct pixel_traits_t {
    int depth;  // colour bits, as a mode is asked for: 15, 16, 24 or 32; 0 unknown
    int bytes;  // bytes per pixel in memory; 0 unknown
    uint32_t red_mask, green_mask, blue_mask;
};

constexpr pixel_traits_t PixelTraits(pixel_format_t f)
{
    switch (f) {
    case pixel_format_t::Rgb555:
        return {15, 2, 0x7C00, 0x03E0, 0x001F};
    case pixel_format_t::Rgb565:
        return {16, 2, 0xF800, 0x07E0, 0x001F};
    case pixel_format_t::Rgb888:
        return {24, 3, 0xFF0000, 0x00FF00, 0x0000FF};
    case pixel_format_t::Xrgb8888:
        return {32, 4, 0xFF0000, 0x00FF00, 0x0000FF};
    case pixel_format_t::Unknown:
        break;
    }
    return {0, 0, 0, 0, 0};
}

// The format of a mode asked for by its colour bits (15, 16, 24, 32); Unknown
// for any other count.
constexpr pixel_format_t PixelFormatOfDepth(int depth)
{
    for (pixel_format_t f :
         {pixel_format_t::Rgb555, pixel_format_t::Rgb565, pixel_format_t::Rgb888, pixel_format_t::Xrgb8888}) {
        if (PixelTraits(f).depth == depth) {
            return f;
        }
    }
    return pixel_format_t::Unknown;
}

// "5-5-5", "5-6-5", "8-8-8", "x-8-8-8" or "unknown", for messages and test names.
constexpr const char* PixelFormatName(pixel_format_t f)
{
    switch (f) {
    case pixel_format_t::Rgb555:
        return "5-5-5";
    case pixel_format_t::Rgb565:
        return "5-6-5";
    case pixel_format_t::Rgb888:
        return "8-8-8";
    case pixel_format_t::Xrgb8888:
        return "x-8-8-8";
    case pixel_format_t::Unknown:
        break;
    }
    return "unknown";
}
