// Image writers for the asset generators: the magazine reads BMP and JPEG, so
// the generated pictures are written in those formats.
#pragma once
#include <cstdint>

// 24-bit BMP, bottom-up rows padded to 4 bytes, from 0x00RRGGBB pixels.
int WriteBMP24(const char* path, const uint32_t* pixels, int width, int height);

// 8-bit BMP with a gray palette (index i = gray i), one byte per pixel.
int WriteBMP8(const char* path, const uint8_t* pixels, int width, int height);

// Baseline colour JPEG at the given quality (1..100), from 0x00RRGGBB pixels.
int WriteJPEG(const char* path, const uint32_t* pixels, int width, int height, int quality);
