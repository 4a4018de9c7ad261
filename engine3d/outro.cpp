/*
 * Resamples a finished screen into the standard texture, turns ticks into scene time, and renders
 * the scene at that time; both frame routines take their size from raster_viewport, which must be
 * set first.
 */
#include "engine3d/outro.h"

#include <algorithm>
#include <cstring>

#include "data/stackheap.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "raster/raster.h"

zo3d_t outro_scene;

namespace {

constexpr float TICKS_PER_UNIT = 5.0f;  // ticks per unit of scene time

}  // namespace

float OutroTime(uint32_t now, uint32_t start)
{
    // The signed difference survives counter wrap: start 0xFFFFFFFB and now 5 give 10 ticks, so
    // 2.0.
    return static_cast<float>(static_cast<int32_t>(now - start)) / TICKS_PER_UNIT;
}

void ScreenToStandard(uint32_t* dst, const uint32_t* frame)
{
    // The frame is the viewport InitEngine set up: the magazine's screen.
    const int w = raster_viewport.width, h = raster_viewport.height;
    const float step_x = static_cast<float>(w) / STANDARD_W;
    const float step_y = static_cast<float>(h) / STANDARD_H;
    float y = 0.0f;
    for (int r = 0; r < STANDARD_H; r++, y += step_y) {
        // Truncation picks the source row (step 1.875: row 3 reads 5); the clamp stops accumulated
        // rounding from reading past the last one.
        int row = std::min(static_cast<int>(y), h - 1);
        float x = 0.0f;
        for (int c = 0; c < STANDARD_W; c++, x += step_x)
            dst[r * STANDARD_W + c] = frame[row * w + std::min(static_cast<int>(x), w - 1)];
    }
    texture_t& s = textures[TEX_STANDARD];
    // Frees the previous picture, so dst must be a different stackheap block; the next call frees
    // it here.
    StackheapFree(s.pixels);
    s.pixels = dst;
    s.width = STANDARD_W;
    s.height = STANDARD_H;
    s.refs = REGISTERED_REFS;
    s.texel_bytes = 4;
}

void RenderOutroFrame(uint32_t* frame, zo3d_t* scene, float t)
{
    track6_t cam = EvalCamera(scene->camera, t);
    std::memset(frame, 0, sizeof(uint32_t) * raster_viewport.width * raster_viewport.height);
    // Depths left from the last frame would hide what is now visible.
    ZoClearZBuffer();
    RenderScene(frame, scene, t, cam);
}
