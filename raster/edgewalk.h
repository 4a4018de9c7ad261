// Polygon drawers: the edge walk shared by every member. A drawer takes one
// convex polygon already clipped to the current viewport (screen coordinates,
// raster/raster.h), finds its top vertex, walks a left and a right chain of
// edges downward, computes the per-pixel gradients once per polygon and
// hands runs of scanlines to its span filler (raster/spans.h). It never
// writes a pixel itself (except ZoDrawPolyMask).
//
// Coverage: scanline y is drawn when top y <= y <= floor(bottom y); column c
// when left edge x < c <= right edge x. The left chain runs through
// increasing vertex indices; polygons wound the other way draw nothing.
//
// Inputs: n vertices (3 .. MAX_POLY_VERTS); texture coordinates in 16.16
// texel units held as floats (texels * UV_SCALE); depths 2^34 / camera z.
// More than MAX_POLY_VERTS vertices, or no vertex with y below 10000, is
// reported through RasterError and draws nothing; so does a vertex that lies
// outside the clip rectangle by more than rounding can explain, or a viewport
// whose clip rectangle does not address inside width x height entries.
// Textures must hold TexReach(width, height) texels (the entry points check).
#pragma once
#include <cstdint>

#include "raster/raster.h"

// Perspective-correct opaque texture: uvz = (u/z, v/z) * UV_SCALE, w = 1/z.
void ZoDrawPoly(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uvz, const float* w,
                int32_t tex_width, int32_t tex_height, const uint32_t* tex);

// Affine texture, z-buffered: opaque, averaged with the frame, added to it.
void ZoDrawPolyTex(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                   int32_t tex_width, int32_t tex_height, const uint32_t* tex);
void ZoDrawPolyBlend(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                     int32_t tex_width, int32_t tex_height, const uint32_t* tex);
void ZoDrawPolyAdd(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                   int32_t tex_width, int32_t tex_height, const uint32_t* tex);

// Texture combined with a second map addressed by st: plus/minus an 8-bit map
// (always addressed as MAP8_SIZE x MAP8_SIZE bytes) or a 32-bit map.
void ZoDrawPolyMapAdd8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                       const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                       int32_t map_width, int32_t map_height, const void* map);
void ZoDrawPolyMapSub8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                       const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                       int32_t map_width, int32_t map_height, const void* map);
void ZoDrawPolyMapAdd32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                        int32_t map_width, int32_t map_height, const void* map);
void ZoDrawPolyMapSub32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                        int32_t map_width, int32_t map_height, const void* map);

// Texture darkened by a light depth map (DEPTH_MAP_SIZE square addressing) and zs_mask;
// st are light-map coordinates, light the receiver's 2^34 / z from the light.
void ZoDrawPolyShadowed(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, const float* light, int32_t tex_width, int32_t tex_height,
                        const uint32_t* tex, int32_t map_width, int32_t map_height, const uint16_t* map);

// Texture without the z-buffer.
void ZoDrawPolyNoZ(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, int32_t tex_width,
                   int32_t tex_height, const uint32_t* tex);

// Untextured depth tint of what lies behind.
void ZoDrawPolyFog(uint32_t* fb, int n, const screen_vertex_t* pos, const float* depth);

// Depth only, into map (the current viewport's layout) instead of the z-buffer.
void ZoDrawPolyDepth(int n, const screen_vertex_t* pos, uint16_t* map, const float* depth);

// Halves and marks (bit 31) the unmarked pixels of a polygon of 3 to 10
// vertices in image pixel coordinates (no centre); other counts draw nothing,
// silently. Scanlines reaching outside the image's columns are skipped whole.
void ZoDrawPolyMask(int n, const screen_vertex_t* pos, uint32_t* image, int32_t image_width, int32_t image_height);

// True when the current viewport is non-empty and every pixel of its clip
// rectangle that the coverage rule can reach has an index in 0 .. width*height-1.
bool ViewportAddressable();
