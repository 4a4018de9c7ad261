// Light maps: SHADOW and SHADOW LINK point lights through a model's 8-bit map,
// ZSHADOW spot lights with a depth map, and BUMP height-map lighting.
// Map pairs are (first, second) in texels of the map: first the row, second
// the column, as the rasteriser's second-map input takes them.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// The one bump light, shared by every BUMP object: position in texels of the
// bump map and speed in texels per frame. Starts at (64, 64) moving (2, 1);
// it bounces off the map's edges and persists for the whole outro.
struct bump_light_t {
    float x, y;
    float dx, dy;
};
extern bump_light_t bump_light;

// Draws model m lit by SHADOW s placed at (x, y, z) in m's object space
// (pass 1, for a SHADOW and a SHADOW LINK). Nothing when m is not a MODEL;
// when a SHADOW aims at s, the two lights are combined (ShadowLight2).
void ShadowLight(uint32_t* frame, zo3d_t* scene, int s, int m, float x, float y, float z);

// Draws model m lit by the two SHADOW objects a and b combined: rows by the
// distance to b, columns by the distance to a.
void ShadowLight2(uint32_t* frame, zo3d_t* scene, int a, int b, int m);

// Renders ZSHADOW z's light depth map into zs_depth (256 x 256) and stores
// the light-space map pairs and depths of its receivers (the MODELs whose
// face 0 has FACE_ZSHADOWED) in the receiver slots. The light's camera
// values are in the object's pos (negated) and angles (RenderScene).
// Leaves the receivers' xpos in light space. When this light drew the map
// last, with the same zoom and every receiver placed as now, map and slots
// stand as they are (ForgetLightMaps forgets that).
void ZShadowDepth(zo3d_t* scene, int z, float t);

// Forgets what the light depth map was drawn from (FreeScene calls it).
void ForgetLightMaps();

// Draws the receivers of ZSHADOW z with the depth map (pass 2).
void ZShadowReceivers(uint32_t* frame, zo3d_t* scene, int z);

// Prepares a BUMP's buffers from the model's 8-bit face-0 map `map` (texture
// index; bump->width and height hold its size) and registers the shading map
// (texa) and the lit texture (texb). 1, or 0 when the map is not an 8-bit
// map, an allocation fails or the texture table is full (after a "- " line
// for the last two); on failure nothing stays allocated.
int SetupBump(bump_t* bump, zo3d_t* scene, int map);

// Draws the BUMP's model with the moving bump light (pass 1), then moves
// the light one step.
void BumpPass(uint32_t* frame, zo3d_t* scene, bump_t* bump);

// Checks what the light-map passes read in a loaded scene (called by the
// scene loader's validation pass after its own checks): the faces of lit
// models have 32-bit textures and maps the fill reads within, a BUMP's model
// texture covers the bump map's size. 1 when the scene is usable, else 0
// after a "- bad scene: ..." line.
int ValidateLightMaps(const zo3d_t& scene);
