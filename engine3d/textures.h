// The engine's texture table (100 slots addressed by index) and the engine's
// start-up and shutdown with the buffers it owns.
#pragma once
#include <cstdint>

#include "gfx/image.h"

inline constexpr int MAX_TEXTURES = 100;
inline constexpr int TEX_STANDARD = 0;            // the standard texture; also "no texture"
inline constexpr int TEX_ENV = 1;                 // "$env$", 256 x 256, rebuilt by UpdateScreenEnv
inline constexpr int TEX_SHADOW = 2;              // "$shadow$", 512 x 512 black
inline constexpr int ENV_SIZE = 256;              // side of "$env$" and of env_table
inline constexpr int RESERVED_REFS = 1000000000;  // refs of the reserved slots
inline constexpr int REGISTERED_REFS = 1000000;   // refs of "$3dbmp$" and the outro's standard

// The sides a picture file may have to be loaded as a texture (pixels):
// larger ones are refused by their header (TEXTURE_LIMIT, for every picture
// the engine loads: textures, maps, the flare, the standard texture).
inline constexpr int TEXTURE_MIN_SIDE = 4, TEXTURE_MAX_SIDE = 4096;
inline constexpr picture_limit_t TEXTURE_LIMIT{TEXTURE_MAX_SIDE, TEXTURE_MAX_SIDE, false, "a texture"};

// One slot. pixels: 32-bit texels 0x00RRGGBB row after row (texel_bytes 4), or
// for an 8-bit map one palette index per texel (texel_bytes 1); null = empty.
// The pixels belong to the table (StackheapAlloc) unless said otherwise.
struct texture_t {
    uint32_t* pixels;
    char name[32];        // without extension, NUL-terminated, compared case-sensitively
    int32_t width;        // texels per row
    int32_t height;       // rows
    int32_t refs;         // reference count
    int32_t texel_bytes;  // 4, or 1 for an 8-bit map
    // The picture's own size: the file's, when the loader scaled it to
    // width x height (TextureDrawSize); else width x height.
    int32_t source_width;
    int32_t source_height;
};

extern texture_t textures[MAX_TEXTURES];  // the table
extern int texture_count;                 // slots used so far; never shrinks

// Engine buffers made by InitEngine, freed by FreeEngine.
extern uint16_t* zbuffer;   // viewport width x height depth entries
extern int32_t* env_table;  // ENV_SIZE^2 frame pixel indices for "$env$"; 0 = none; fixed by InitEngine
extern uint16_t* zs_depth;  // DEPTH_MAP_REACH light depth entries (raster/raster.h)
// zs_mask (DEPTH_MAP_REACH bytes) is the rasteriser's (raster/raster.h); InitEngine fills it.

// True when the rasteriser's power-of-two masks, applied to a width x height
// texture of 32-bit texels, stay inside its texels (TexReach of raster/raster.h).
// Sizes meant for drawing are powers of two from 4 to 4096; other sizes are
// addressed as 2 texels and so draw a 2 x 2 corner.
bool TextureSizeOk(int width, int height);

// The size the loaders give a width x height picture of 32-bit texels: each
// side the next power of two from TEXTURE_MIN_SIDE to TEXTURE_MAX_SIDE
// (sides already so stay), so that the rasteriser's masks address it whole.
void TextureDrawSize(int width, int height, int* draw_width, int* draw_height);

// Index of the first slot 1 .. count-1 named exactly `name`; 0 when none.
int FindTexture(const char* name);

// Loads "NAME.EXT" (BMP or JPG; .bmp names fall back to .BMP then .JPG) into
// a new slot named NAME (cut at the first '.'), refs 0. New index, or 0.
// A picture whose sides are not powers of two from 4 to 4096 is scaled to
// TextureDrawSize with a cubic filter (source_width and source_height keep
// its own size); one with a side over TEXTURE_MAX_SIDE is refused.
// An empty NAME (a face without a texture passes ".bmp") gives 0 without
// looking for a file, and so does a file name that failed to load before,
// since InitEngine: a scene load looks for each missing file once.
int LoadTexture(const char* file);

// Loads an 8-bit map as its palette indices, unscaled; a picture that is not
// 8-bit comes as 32-bit texels, scaled as LoadTexture scales them. New
// index, or 0; empty and already failed names as for LoadTexture.
int LoadTexture8(const char* file);

// Why `file` did not load as a texture (LoadTexture) or map (LoadTexture8)
// since InitEngine ("not found", ImageProblem's words); "" when it loaded or
// was not asked for. Static text, until the next InitEngine.
const char* TextureProblem(const char* file);

// Adds one reference; no effect for index 0 or below.
void AddTexRef(int index);

// Drops one reference of a slot 1 or above, freeing it at 0 or below.
void ReleaseTexture(int index);

// Frees the slot's pixels, empties it (refs 0, name ""); the count stays.
void FreeTextureSlot(int index);

// Pixels of the slot "NAME@", made on first use as a copy of texture NAME.
// Ends the program (exit code 1) on a full table or a failed allocation.
uint32_t* BackupTexture(const char* name);

// Stores the caller's width x height x 4-byte buffer (cleared to zero) under
// "$3dbmp$" with refs REGISTERED_REFS; the table owns it from then on.
// New index, or 0 when the table is full (the buffer stays the caller's).
int RegisterTexture(int width, int height, uint32_t* pixels);

// Rebuilds "$env$" from a frame of the InitEngine size (writes its first pixel to 0).
void UpdateScreenEnv(uint32_t* frame);

// Engine start-up for a W x H screen: the reserved slots, the viewport, the
// buffers, the lens sprites and the floating-point mode (single precision,
// rounding toward minus infinity; left set). 1 on success, 0 on failure.
int InitEngine(int width, int height);

// Frees what InitEngine made and reports (and frees) textures still in the table.
void FreeEngine();
