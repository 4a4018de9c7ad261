// The outro screen: the engine's outro scene played in real time until it
// ends in a fade to black while the music fades out. A key starts the fade
// early; a second key ends it.
#pragma once

// Plays outro_scene (engine3d/outro.h) into screenbuf until its end, a second
// key or force_exit. The standard texture is made from screenbuf as the
// outro finds it (the last magazine screen). Needs InitEngine at the screen's
// size.
void PlayOutro();

// A function PlayOutro calls after every presented frame (after
// PumpMessages, before the key is read), or null. For tests and tools that
// drive the clock and the keys; not used by the program.
using outro_hook_t = void (*)(int frame_number);
void SetOutroFrameHook(outro_hook_t hook);
