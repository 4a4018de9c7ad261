// Light maps: SHADOW and SHADOW LINK point lights through a model's 8-bit map,
// ZSHADOW spot lights with a depth map, and BUMP height-map lighting.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// Draws model m lit by SHADOW s placed at (x, y, z) in m's object space.
void ShadowLight(uint32_t* frame, zo3d_t* scene, int s, int m, float x, float y, float z);

// Draws model m lit by the two SHADOW objects a and b combined.
void ShadowLight2(uint32_t* frame, zo3d_t* scene, int a, int b, int m);

// Renders ZSHADOW z's light depth map and its receivers' light-space data.
void ZShadowDepth(zo3d_t* scene, int z, float t);

// Draws the receivers of ZSHADOW z with its depth map (pass 2).
void ZShadowReceivers(uint32_t* frame, zo3d_t* scene, int z);

// Prepares a BUMP's buffers from the map texture `map`; 1, or 0 on failure.
int SetupBump(bump_t* bump, zo3d_t* scene, int map);

// Draws the BUMP's model with the moving bump light (pass 1).
void BumpPass(uint32_t* frame, zo3d_t* scene, bump_t* bump);

// Checks what the light-map passes read in a loaded scene (called by the
// scene loader's validation pass after its own checks). 1 when the scene is
// usable, else 0 after a "- bad scene: ..." line.
int ValidateLightMaps(const zo3d_t& scene);
