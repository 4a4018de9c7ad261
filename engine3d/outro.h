// The outro's rendering: the loaded scene along its camera path at a scene
// time, and the standard texture made from the last magazine screen. The
// screen loop that plays it lives with the other screens (mag/outro_screen.h).
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// The outro's standard texture (slot TEX_STANDARD) in pixels.
inline constexpr int STANDARD_W = 512, STANDARD_H = 256;

// The scene the outro plays; loaded at start-up, freed at shutdown.
extern zo3d_t outro_scene;

// Resamples a frame of the InitEngine size into dst (STANDARD_W x STANDARD_H
// pixels) and makes dst the standard texture (slot 0, refs REGISTERED_REFS);
// the table owns dst then.
void ScreenToStandard(uint32_t* dst, const uint32_t* frame);

// Scene time of the outro from the tick count: (now - start) / 5.
float OutroTime(uint32_t now, uint32_t start);

// One outro frame at scene time t: camera from the scene's path, the frame
// (of the InitEngine size) and the depth buffer cleared, the scene rendered.
void RenderOutroFrame(uint32_t* frame, zo3d_t* scene, float t);
