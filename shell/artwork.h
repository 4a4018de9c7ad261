// Pictures compiled into the program: the window icon and the loading
// window's picture, drawn in code the first time they are asked for.
#pragma once
#include <cstdint>

inline constexpr int LOADING_PICTURE_W = 240, LOADING_PICTURE_H = 107;
inline constexpr int ICON_SIZE = 32;       // the window's icon
inline constexpr int ICON_MAX_SIZE = 256;  // the largest size DrawProgramIcon draws

// The loading picture, LOADING_PICTURE_W x LOADING_PICTURE_H pixels
// 0x00RRGGBB; static storage, never null.
const uint32_t* LoadingPicture();

// The program icon drawn at size x size pixels (1 to ICON_MAX_SIZE) into
// `argb`, which holds size * size pixels 0xAARRGGBB: alpha 0 outside the
// disc, 255 inside, partly covered pixels of the edge in between (colours
// not premultiplied). One outline drawing for every size, anti-aliased.
void DrawProgramIcon(int size, uint32_t* argb);

// The window's icon: DrawProgramIcon at ICON_SIZE; static storage.
const uint32_t* ProgramIcon(int* width, int* height);
