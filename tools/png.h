// PNG output for the tools: every command that writes a picture uses these.
#pragma once
#include <cstdint>

// Writes width x height pixels 0x00RRGGBB (row-major, top row first, pitch =
// width; the top byte is ignored) as an 8-bit RGB PNG at `path`, replacing
// any file there. Returns 1 on success, 0 on failure (bad size, the file
// cannot be written); a failure leaves no partial file and prints nothing.
int WritePNG(const char* path, const uint32_t* pixels, int width, int height);

// The same for width x height 8-bit values written as an 8-bit gray PNG.
int WritePNGGray(const char* path, const uint8_t* pixels, int width, int height);
