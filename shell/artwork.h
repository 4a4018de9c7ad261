// Pictures compiled into the program: the window icon and the loading
// window's picture, drawn in code the first time they are asked for.
#pragma once
#include <cstdint>

inline constexpr int LOADING_PICTURE_W = 240, LOADING_PICTURE_H = 107;
inline constexpr int ICON_SIZE = 32;

// The loading picture, LOADING_PICTURE_W x LOADING_PICTURE_H pixels
// 0x00RRGGBB; static storage, never null.
const uint32_t* LoadingPicture();

// The program icon, ICON_SIZE x ICON_SIZE pixels 0x00RRGGBB; static storage.
const uint32_t* ProgramIcon(int* width, int* height);
