// Span fillers. One scanline loop (SpanFill) parameterised at compile time by
// the pixel operation, plus the perspective filler with its 16-pixel blocks.
// Inner loops are integer only and make no calls; the depth test is their
// only branch.
#include "raster/spans.h"

#include <algorithm>

#include "raster/raster.h"

using channel::AddSat;
using channel::SubSat;

span_state_t span_state;
uint32_t* raster_frame = nullptr;

namespace {

enum class Fill { Tex, Blend, Add, MapAdd8, MapSub8, MapAdd32, MapSub32, Shadowed, TexNoZ, Fog, Depth };

constexpr uint32_t TOP_BYTE = 0xFF000000u;
constexpr uint32_t SHADOW_DARKEN = 0x66;  // channel reduction of a texel in shadow
constexpr int32_t FOG_MAX = 255;          // largest fog reduction per channel
constexpr int32_t PERSP_BLOCK = 16;       // pixels between exact perspective divisions

inline uint32_t Replicate(uint32_t byte) { return byte * 0x010101u; }

// Wrap fraction of a 16.16 coordinate along an axis of 2^shift texels.
inline uint32_t WrapFraction(float c, int32_t shift)
{
    return static_cast<uint32_t>(FloorInt(c)) << (16 - shift);
}

// Texel index of wrap fractions (U row, V column) on a 2^row_shift x
// 2^col_shift map: ((U >> (32 - row_shift)) << col_shift) + (V >> (32 -
// col_shift)), with the row taken by one shift and a mask so the inner loops
// need two variable shifts, not three.
struct texel_address_t {
    texel_address_t(int32_t row_shift, int32_t col_shift)
        : row_down(32 - row_shift - col_shift),
          row_mask(((1u << row_shift) - 1u) << col_shift),
          col_down(32 - col_shift)
    {
    }
    uint32_t operator()(uint32_t u, uint32_t v) const
    {
        return ((u >> row_down) & row_mask) + (v >> col_down);
    }
    int32_t row_down;
    uint32_t row_mask;
    int32_t col_down;
};

// Cuts one scanline's columns to the clip rectangle. Returns the count (<= 0: nothing).
inline int32_t ScanlineColumns(const span_state_t& s, int32_t& first)
{
    first = FloorInt(s.left_x);
    int32_t final_col = FloorInt(s.right_x);
    first = std::max(first, raster_viewport.clip_x0 + 1);
    final_col = std::min(final_col, raster_viewport.clip_x1);
    // An infinite edge slope can leave the right end far left of the left one.
    return final_col >= first ? final_col - first + 1 : 0;
}

inline void AdvanceScanline(span_state_t& s)
{
    s.left_x += s.left_dx;
    s.right_x += s.right_dx;
    s.u += s.du_dy;
    s.v += s.dv_dy;
    s.s += s.ds_dy;
    s.t += s.dt_dy;
    s.z = static_cast<int32_t>(static_cast<uint32_t>(s.z) + static_cast<uint32_t>(s.dz_dy));
    s.ld = static_cast<int32_t>(static_cast<uint32_t>(s.ld) + static_cast<uint32_t>(s.ld_dy));
    s.y += 1;
    s.lines -= 1;
}

inline bool RowInside(int32_t y)
{
    return y >= raster_viewport.clip_y0 && y <= raster_viewport.clip_y1;
}

template <Fill F>
void SpanFill()
{
    constexpr bool kUsesTexture = F != Fill::Fog && F != Fill::Depth;
    constexpr bool kUsesMap = F == Fill::MapAdd8 || F == Fill::MapSub8 || F == Fill::MapAdd32 ||
                              F == Fill::MapSub32 || F == Fill::Shadowed;
    constexpr bool kUsesDepth = F != Fill::TexNoZ;

    span_state_t& s = span_state;
    const int32_t width = raster_viewport.width;
    const int32_t centre = raster_viewport.centre;
    uint32_t* const frame = raster_frame;
    uint16_t* const zbuf = F == Fill::Depth ? static_cast<uint16_t*>(const_cast<void*>(s.texture))
                                            : raster_zbuffer;
    const uint32_t* const tex = static_cast<const uint32_t*>(s.texture);
    const int32_t tex_row_shift = s.tex_row_shift;
    const int32_t tex_col_shift = s.tex_col_shift;
    const texel_address_t tex_index(tex_row_shift, tex_col_shift);
    const int32_t map_row_shift = s.map_row_shift;
    const int32_t map_col_shift = s.map_col_shift;
    const texel_address_t map_index(map_row_shift, map_col_shift);
    const uint8_t* const map8 = static_cast<const uint8_t*>(s.map);
    const uint32_t* const map32 = static_cast<const uint32_t*>(s.map);
    const int16_t* const light_map = static_cast<const int16_t*>(s.map);
    const uint8_t* const mask = zs_mask;
    const uint32_t du_step = static_cast<uint32_t>(s.du_step);
    const uint32_t dv_step = static_cast<uint32_t>(s.dv_step);
    const uint32_t ds_step = static_cast<uint32_t>(s.ds_step);
    const uint32_t dt_step = static_cast<uint32_t>(s.dt_step);
    const uint32_t dz_step = static_cast<uint32_t>(s.dz_step);
    const uint32_t ld_step = static_cast<uint32_t>(s.ld_step);

    while (s.lines > 0) {
        int32_t first = 0;
        const int32_t count = RowInside(s.y) ? ScanlineColumns(s, first) : 0;
        if (count > 0) {
            const float pre = static_cast<float>(first + 1) - s.left_x;
            uint32_t U = 0, V = 0, S = 0, T = 0;
            if constexpr (kUsesTexture) {
                U = WrapFraction(s.u + s.du_dx * pre, tex_row_shift);
                V = WrapFraction(s.v + s.dv_dx * pre, tex_col_shift);
            }
            if constexpr (kUsesMap) {
                S = WrapFraction(s.s, map_row_shift);
                T = WrapFraction(s.t, map_col_shift);
            }
            uint32_t Z = static_cast<uint32_t>(s.z);
            uint32_t LD = static_cast<uint32_t>(s.ld);
            const intptr_t p = static_cast<intptr_t>(s.y) * width + first + centre;
            uint32_t* const fb = F == Fill::Depth ? nullptr : frame + p;
            uint16_t* const zb = kUsesDepth ? zbuf + p : nullptr;
            for (int32_t i = 0; i < count; ++i) {
                uint32_t texel = 0;
                if constexpr (kUsesTexture) {
                    texel = tex[tex_index(U, V)];
                }
                if constexpr (F == Fill::TexNoZ) {
                    fb[i] = texel;
                } else {
                    const int16_t zt = static_cast<int16_t>(static_cast<int32_t>(Z) >> 16);
                    const int16_t stored = static_cast<int16_t>(zb[i]);
                    if (zt >= stored) {
                        if constexpr (F == Fill::Tex) {
                            fb[i] = texel;
                        } else if constexpr (F == Fill::Blend) {
                            fb[i] = ((fb[i] >> 1) & 0x7F7F7Fu) + ((texel >> 1) & 0x7F7F7Fu);
                        } else if constexpr (F == Fill::Add) {
                            fb[i] = AddSat(texel, fb[i]) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapAdd8) {
                            const uint32_t m = map8[((S >> 25) << 7) + (T >> 25)];
                            fb[i] = AddSat(texel, Replicate(m)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapSub8) {
                            const uint32_t m = map8[((S >> 25) << 7) + (T >> 25)];
                            fb[i] = SubSat(texel, Replicate(m)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapAdd32) {
                            const uint32_t q = map32[map_index(S, T)];
                            fb[i] = AddSat(texel, q) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapSub32) {
                            const uint32_t q = map32[map_index(S, T)];
                            fb[i] = SubSat(texel, q) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::Shadowed) {
                            const uint32_t idx = ((S >> 24) << 8) + (T >> 24);
                            const int16_t light = static_cast<int16_t>(static_cast<int32_t>(LD) >> 16);
                            const uint32_t k = light_map[idx] > light ? SHADOW_DARKEN : mask[idx];
                            fb[i] = SubSat(texel, Replicate(k)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::Fog) {
                            const int32_t gap = ((zt - stored) & 0xFFFF) >> 3;
                            const uint32_t d = static_cast<uint32_t>(std::min(gap, FOG_MAX));
                            fb[i] = SubSat(fb[i], d * 0x010100u) | (fb[i] & (TOP_BYTE | 0xFFu));
                        }
                        zb[i] = static_cast<uint16_t>(zt);
                    }
                }
                if constexpr (kUsesTexture) {
                    U += du_step;
                    V += dv_step;
                }
                if constexpr (kUsesMap) {
                    S += ds_step;
                    T += dt_step;
                }
                Z += dz_step;
                LD += ld_step;
            }
        }
        AdvanceScanline(s);
    }
}

}  // namespace

void SpanTex() { SpanFill<Fill::Tex>(); }
void SpanBlend() { SpanFill<Fill::Blend>(); }
void SpanAdd() { SpanFill<Fill::Add>(); }
void SpanMapAdd8() { SpanFill<Fill::MapAdd8>(); }
void SpanMapSub8() { SpanFill<Fill::MapSub8>(); }
void SpanMapAdd32() { SpanFill<Fill::MapAdd32>(); }
void SpanMapSub32() { SpanFill<Fill::MapSub32>(); }
void SpanShadowed() { SpanFill<Fill::Shadowed>(); }
void SpanTexNoZ() { SpanFill<Fill::TexNoZ>(); }
void SpanFog() { SpanFill<Fill::Fog>(); }
void SpanDepth() { SpanFill<Fill::Depth>(); }

void SpanPersp()
{
    span_state_t& s = span_state;
    const int32_t width = raster_viewport.width;
    const int32_t centre = raster_viewport.centre;
    uint32_t* const frame = raster_frame;
    uint16_t* const zbuf = raster_zbuffer;
    const uint32_t* const tex = static_cast<const uint32_t*>(s.texture);
    const int32_t row_shift = s.tex_row_shift;
    const int32_t col_shift = s.tex_col_shift;
    const texel_address_t tex_index(row_shift, col_shift);
    const int32_t row_up = 16 - row_shift;
    const int32_t col_up = 16 - col_shift;
    const uint32_t dz_step = static_cast<uint32_t>(s.dz_step);
    const float block = static_cast<float>(PERSP_BLOCK);
    const float du16 = s.du_dx * block;
    const float dv16 = s.dv_dx * block;
    const float dw16 = s.dw_dx * block;

    uint32_t U = 0, V = 0, Z = 0, dU = 0, dV = 0;
    uint32_t* fb = nullptr;
    uint16_t* zb = nullptr;
    // Draws `run` pixels from fb/zb on with the current U, V, Z and steps.
    auto pixels = [&](int32_t run) {
        for (int32_t i = 0; i < run; ++i) {
            const int16_t zt = static_cast<int16_t>(static_cast<int32_t>(Z) >> 16);
            if (zt >= static_cast<int16_t>(zb[i])) {
                zb[i] = static_cast<uint16_t>(zt);
                fb[i] = tex[tex_index(U, V)];
            }
            U += dU;
            V += dV;
            Z += dz_step;
        }
        fb += run;
        zb += run;
    };

    while (s.lines > 0) {
        int32_t first = 0;
        const int32_t count = RowInside(s.y) ? ScanlineColumns(s, first) : 0;
        if (count > 0) {
            const float pre = static_cast<float>(first + 1) - s.left_x;
            float a = s.u + s.du_dx * pre;
            float b = s.v + s.dv_dx * pre;
            float c = s.w + s.dw_dx * pre;
            const int32_t blocks = count >> 4;
            const int32_t rest = count & (PERSP_BLOCK - 1);
            float fu = a / c;
            float fv = b / c;
            U = static_cast<uint32_t>(FloorInt(fu)) << row_up;
            V = static_cast<uint32_t>(FloorInt(fv)) << col_up;
            Z = static_cast<uint32_t>(FloorInt(DEPTH_SCALE * c));
            const intptr_t p = static_cast<intptr_t>(s.y) * width + first + centre;
            fb = frame + p;
            zb = zbuf + p;
            for (int32_t k = 0; k < blocks; ++k) {
                const float pu = fu;
                const float pv = fv;
                c += dw16;
                a += du16;
                b += dv16;
                fu = a / c;
                fv = b / c;
                dU = (static_cast<uint32_t>(FloorInt(fu - pu)) >> 4) << row_up;
                dV = (static_cast<uint32_t>(FloorInt(fv - pv)) >> 4) << col_up;
                pixels(PERSP_BLOCK);
            }
            if (rest > 0) {
                const float pu = fu;
                const float pv = fv;
                const float r = static_cast<float>(rest - 1);
                const float e = c + s.dw_dx * r;
                fu = (a + s.du_dx * r) / e;
                fv = (b + s.dv_dx * r) / e;
                dU = static_cast<uint32_t>(FloorInt((fu - pu) / r)) << row_up;
                dV = static_cast<uint32_t>(FloorInt((fv - pv) / r)) << col_up;
                pixels(rest);
            }
        }
        s.left_x += s.left_dx;
        s.right_x += s.right_dx;
        s.u += s.du_dy;
        s.v += s.dv_dy;
        s.w += s.dw_dy;
        s.y += 1;
        s.lines -= 1;
    }
}
