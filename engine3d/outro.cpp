#include "engine3d/outro.h"

#include <algorithm>
#include <cstring>

#include "data/stackheap.h"
#include "engine3d/particles.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "gfx/pixel.h"
#include "raster/raster.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "sound/sound.h"

zo3d_t outro_scene;

namespace {

constexpr int STD_W = 512, STD_H = 256;  // the outro's standard texture
constexpr float TICKS_PER_UNIT = 5.0f;   // ticks per unit of scene time
constexpr float FADE_LEAD = 5.12f;       // the fade starts 51.2 units (10 x this) before the end
constexpr int FADE_STEP = 2;             // darkening per tick
constexpr int FADE_LAST = 254;           // the last level drawn
constexpr int FULL_VOLUME = 64;

outro_hook_t frame_hook = nullptr;

}  // namespace

void SetOutroFrameHook(outro_hook_t hook) { frame_hook = hook; }

float OutroTime(uint32_t now, uint32_t start)
{
    return static_cast<float>(static_cast<int32_t>(now - start)) / TICKS_PER_UNIT;
}

void ScreenToStandard(uint32_t* dst, const uint32_t* frame)
{
    const float step_x = static_cast<float>(_W) / STD_W;
    const float step_y = static_cast<float>(_H) / STD_H;
    float y = 0.0f;
    for (int r = 0; r < STD_H; r++, y += step_y) {
        int row = std::min(static_cast<int>(y), _H - 1);
        float x = 0.0f;
        for (int c = 0; c < STD_W; c++, x += step_x)
            dst[r * STD_W + c] = frame[row * _W + std::min(static_cast<int>(x), _W - 1)];
    }
    texture_t& s = textures[TEX_STANDARD];
    StackheapFree(s.pixels);
    s.pixels = dst;
    s.width = STD_W;
    s.height = STD_H;
    s.refs = REGISTERED_REFS;
    s.texel_bytes = 4;
}

void RenderOutroFrame(uint32_t* frame, zo3d_t* scene, float t)
{
    track6_t cam = EvalCamera(scene->camera, t);
    std::memset(frame, 0, sizeof(uint32_t) * _W * _H);
    ZoClearZBuffer();
    RenderScene(frame, scene, t, cam);
}

void PlayOutro()
{
    uint32_t* buffer = static_cast<uint32_t*>(StackheapAlloc(sizeof(uint32_t) * STD_W * STD_H));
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
            int level = FADE_STEP * static_cast<int32_t>(static_cast<uint32_t>(ticks.load()) - fade_start);
            if (level > FADE_LAST) break;
            DarkBuffer(screenbuf, _W * _H, level);
            SetMasterVolume((255 - level) / 4);
        }
        if (!fading && (end - t) / 10.0f < FADE_LEAD) {
            fading = true;
            fade_start = static_cast<uint32_t>(ticks.load());
        }
        PresentFrame(screenbuf, _W * _H);
        PumpMessages();
        if (frame_hook) frame_hook(frame_no);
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
