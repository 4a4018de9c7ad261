// The platform's own bitmap font, for the dialogs and pictures it draws.
#pragma once
#include <cstdint>
#include <string_view>

inline constexpr int FONT_HEIGHT = 13;    // cell height in pixels
inline constexpr int FONT_BASELINE = 11;  // baseline row within the cell

// Width in pixels of `text` drawn in one line (printable ASCII; other bytes
// draw as '?').
int FontTextWidth(std::string_view text);

// Draws `text` with the cell's top-left at x, y into a 0x00RRGGBB buffer of
// width x height pixels (pitch = width), clipped to it. Returns the pen x
// after the text.
int FontDrawText(uint32_t* pixels, int width, int height, int x, int y, std::string_view text, uint32_t color);
