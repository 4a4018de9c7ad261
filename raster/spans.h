// Span fillers: draw runs of consecutive scanlines of one polygon from the
// edge and attribute values an edge walk left in span_state. One family,
// sharing the scanline set-up, pixel addressing, wrap-fraction texel
// addressing and depth test; members differ only in their pixel operation.
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Edge and attribute state of the polygon being drawn. Written by the edge
// walk (raster/edgewalk.h); a filler reads it and advances it by `lines`
// scanlines. Texture coordinates are 16.16 texel units held as floats; the
// *_step fields are per-pixel steps as 32-bit wrap fractions; depths are
// 2^34 / camera z as wrapping int32.
struct span_state_t {
    float left_x;    // left edge x on the current scanline PLUS 1 (screen coordinates)
    float right_x;   // right edge x on the current scanline
    float left_dx;   // change of left_x per scanline
    float right_dx;  // change of right_x per scanline
    int32_t y;       // current scanline (screen coordinates)
    int32_t lines;   // scanlines to draw

    // Perspective filler only: a triangle's second half, drawn after `lines`
    // in the same call. One edge restarts at the middle vertex (the left one
    // with its attributes when next_is_left, else the right one); the filler
    // leaves next_lines 0.
    int32_t next_lines;            // scanlines after `lines` (0: none)
    bool next_is_left;             // the restarting edge is the left one
    float next_x, next_dx;         // its x on the first of them (left: PLUS 1), change per scanline
    float next_u, next_v, next_w;  // left only: u, v, w there
    float next_du_dy, next_dv_dy, next_dw_dy;

    float u, v;                // first-map coordinates on the left edge (persp: u/z, v/z scaled)
    float du_dy, dv_dy;        // per scanline along the left edge
    float du_dx, dv_dx;        // per pixel, constant for the polygon
    int32_t du_step, dv_step;  // per-pixel wrap-fraction steps

    int32_t z;        // depth on the left edge
    int32_t dz_dy;    // depth change per scanline
    int32_t dz_step;  // depth change per pixel

    float w, dw_dy, dw_dx;  // perspective only: 1/z on the left edge, per scanline, per pixel

    float s, t;                // second-map coordinates on the left edge
    float ds_dy, dt_dy;        // per scanline
    int32_t ds_step, dt_step;  // per-pixel wrap-fraction steps

    int32_t ld, ld_dy, ld_step;  // shadowed only: light depth, per scanline, per pixel

    const void* texture;    // first-map texels (32-bit), or SpanDepth's 16-bit target map
    int32_t tex_row_shift;  // TexShift(texture height)
    int32_t tex_col_shift;  // TexShift(texture width)
    const void* map;        // second map: 8-bit, 32-bit, or the 16-bit light depth map
    int32_t map_row_shift;  // TexShift(map height)
    int32_t map_col_shift;  // TexShift(map width)
};

// The one shared record (module state of the span fillers).
extern span_state_t span_state;

// Frame every colour filler writes: width x height pixels of the current
// viewport (raster_viewport). Set by the drawers from their fb argument.
extern uint32_t* raster_frame;

// Scanlines are drawn only inside the clip rectangle: rows clip_y0..clip_y1
// and columns clip_x0 + 1 .. clip_x1 (the columns the coverage rule can
// reach); a run that rounding pushed outside is cut there.

void SpanTex();       // frame = texel; depth test and write
void SpanBlend();     // frame = average of frame and texel (top byte 0); test and write
void SpanAdd();       // frame = frame + texel per channel, saturating; texel's top byte
void SpanMapAdd8();   // frame = texel + 8-bit map byte per channel, saturating
void SpanMapSub8();   // frame = texel - 8-bit map byte per channel, floored at 0
void SpanMapAdd32();  // frame = texel + 32-bit map texel per channel, saturating
void SpanMapSub32();  // frame = texel - 32-bit map texel per channel, floored at 0
void SpanShadowed();  // texel darkened by the light depth map / zs_mask
void SpanTexNoZ();    // frame = texel; the z-buffer is neither read nor written
void SpanFog();       // frame's red and green reduced by the depth gap; test, then write
void SpanDepth();     // depth test and write into the 16-bit map in `texture`, no colour
void SpanPersp();     // perspective-correct frame = texel, exact coordinates every 16 pixels

// Per-channel arithmetic on the three colour bytes of 0x??RRGGBB pixels,
// shared by the fillers; the result's top byte is 0. The plain forms work on
// any target; the packed forms (SSE2) give the same bytes faster.
namespace channel {

// Saturating add: each channel capped at 255.
inline uint32_t AddSatPlain(uint32_t a, uint32_t b)
{
    uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu);
    uint32_t g = (a & 0xFF00u) + (b & 0xFF00u);
    const uint32_t rb_carry = rb & 0x1000100u;
    const uint32_t g_carry = g & 0x10000u;
    rb = (rb | (rb_carry - (rb_carry >> 8))) & 0xFF00FFu;
    g = (g | (g_carry - (g_carry >> 8))) & 0xFF00u;
    return rb | g;
}

// Saturating subtract: each channel floored at 0.
inline uint32_t SubSatPlain(uint32_t a, uint32_t b)
{
    // A guard bit above each channel survives exactly when it did not borrow.
    uint32_t rb = ((a & 0xFF00FFu) | 0x1000100u) - (b & 0xFF00FFu);
    uint32_t g = ((a & 0xFF00u) | 0x10000u) - (b & 0xFF00u);
    const uint32_t rb_keep = rb & 0x1000100u;
    const uint32_t g_keep = g & 0x10000u;
    rb &= rb_keep - (rb_keep >> 8);
    g &= g_keep - (g_keep >> 8);
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

#if defined(__SSE2__)
inline uint32_t AddSatPacked(uint32_t a, uint32_t b)
{
    const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) & 0x00FFFFFFu;
}

inline uint32_t SubSatPacked(uint32_t a, uint32_t b)
{
    const __m128i diff = _mm_subs_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(diff)) & 0x00FFFFFFu;
}

inline uint32_t AddSat(uint32_t a, uint32_t b) { return AddSatPacked(a, b); }
inline uint32_t SubSat(uint32_t a, uint32_t b) { return SubSatPacked(a, b); }
#else
inline uint32_t AddSat(uint32_t a, uint32_t b) { return AddSatPlain(a, b); }
inline uint32_t SubSat(uint32_t a, uint32_t b) { return SubSatPlain(a, b); }
#endif

}  // namespace channel
