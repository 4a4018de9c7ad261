/*
 * Plays the outro in real time: each pass turns the elapsed ticks into a scene time, renders that
 * moment, darkens it once fading, presents it, then reads the key and updates the particles. The
 * standard texture is taken from screenbuf before the loop, because rendering draws over it.
 */
#include "mag/outro_screen.h"

#include <cstdint>

#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/particles.h"
#include "gfx/pixel.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

constexpr float FADE_LEAD = 5.12f;  // the fade starts 51.2 units (10 x this) before the end
constexpr int FADE_STEP = 2;        // darkening per tick
constexpr int FADE_LAST = 254;      // the last level drawn
constexpr int FULL_VOLUME = 64;

outro_hook_t frame_hook = nullptr;

}  // namespace

void SetOutroFrameHook(outro_hook_t hook) { frame_hook = hook; }

void PlayOutro()
{
    uint32_t* buffer = static_cast<uint32_t*>(StackheapAlloc(sizeof(uint32_t) * STANDARD_W * STANDARD_H));
    if (!buffer) {
        VuskException("Out of mem!");
        return;
    }
    zo3d_t* scene = &outro_scene;
    float end = SetupObjectTracks(scene);
    ScreenToStandard(buffer, screenbuf);  // the table owns the buffer from here

    uint32_t start = static_cast<uint32_t>(ticks.load());
    SetMasterVolume(FULL_VOLUME);
    bool fading = false;
    uint32_t fade_start = 0;
    int count = SceneCount(*scene);
    for (int frame_no = 0;; frame_no++) {
        uint32_t now = static_cast<uint32_t>(ticks.load());
        float t = OutroTime(now, start);
        if (!(t < end) || force_exit) break;
        RenderOutroFrame(screenbuf, scene, t);
        if (fading) {
            // The unsigned difference survives a wrap of the tick counter. After 10 ticks the
            // level is 20 and the volume 58, after 127 they are 254 and 0; at 128 the level of 256
            // ends the outro before that frame is presented.
            int level = FADE_STEP * static_cast<int32_t>(static_cast<uint32_t>(ticks.load()) - fade_start);
            if (level > FADE_LAST) break;
            DarkBuffer(screenbuf, _W * _H, level);
            SetMasterVolume((255 - level) / 4);
        }
        // Tested after the darkening, so the frame that starts the fade is still shown undarkened.
        if (!fading && (end - t) / 10.0f < FADE_LEAD) {
            fading = true;
            fade_start = static_cast<uint32_t>(ticks.load());
        }
        PresentFrame(screenbuf, _W * _H);
        PumpMessages();
        if (frame_hook) frame_hook(frame_no);
        // Clearing the key keeps the press that starts the fade from also ending it on the next
        // pass.
        if (lastkey != 0) {
            lastkey = 0;
            if (fading) break;
            fading = true;
            fade_start = static_cast<uint32_t>(ticks.load());
        }
        if (force_exit) break;
        for (int i = 0; i < count; i++)
            if (scene->objects[i].kind == OBJ_PARTICLE) UpdateParticles(scene, i, t);
    }
}
