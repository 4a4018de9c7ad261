// The outro: the loaded scene along its camera path in real time, ending in a
// fade to black while the music fades out. A key starts the fade early; a
// second key ends it.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// The scene the outro plays; loaded at start-up, freed at shutdown.
extern zo3d_t outro_scene;

// Plays outro_scene into screenbuf until its end, a second key or force_exit.
void PlayOutro();

// Resamples a _W x _H frame into dst (512 x 256 pixels) and makes dst the
// standard texture (slot 0, refs REGISTERED_REFS); the table owns dst then.
void ScreenToStandard(uint32_t* dst, const uint32_t* frame);

// Scene time of the outro from the tick count: (now - start) / 5.
float OutroTime(uint32_t now, uint32_t start);

// One outro frame at scene time t: camera from the scene's path, the frame
// (_W x _H) and the depth buffer cleared, the scene rendered.
void RenderOutroFrame(uint32_t* frame, zo3d_t* scene, float t);

// A function PlayOutro calls after every presented frame (after
// PumpMessages, before the key is read), or null. For tests and tools that
// drive the clock and the keys; not used by the program.
using outro_hook_t = void (*)(int frame_number);
void SetOutroFrameHook(outro_hook_t hook);
