// The pictures every screen shares (shell.h's full, help1, help2, topbar):
// their files, the sizes the screens draw them at, and their loading within
// those sizes, for start-up and the kit alike.
#pragma once
#include <string>

#include "gfx/image.h"

struct shared_picture_t {
    bitmap_t* image;   // where it is kept while the magazine runs
    const char* file;  // a data file: loose, or a member of vusk.dat
    int width;         // the size it must have, in pixels: the screens draw
    int height;        // it at (0, 0) or on the strip it fills, never scaled
    const char* use;   // what it is: "the background", "the menu's help strip"
};

inline constexpr int SHARED_PICTURES = 4;
extern const shared_picture_t shared_pictures[SHARED_PICTURES];

// The picture's size as the rule its header is checked against before it
// is decoded: exactly width x height.
picture_limit_t SharedPictureLimit(const shared_picture_t& picture);

// Loads every shared picture (freeing what they held before) within its
// size. "" when all load; else a line per picture that did not,
// "FILE: why" (FileProblem's words), joined by line breaks; those that did
// stay loaded (FreeSharedPictures).
std::string LoadSharedPictures();

// Frees the shared pictures; their records are then empty.
void FreeSharedPictures();
