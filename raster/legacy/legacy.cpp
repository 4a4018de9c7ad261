// The old rasteriser: the edge walk and the span fillers as they were before
// the lean walk and the vector fillers, and the draw paths that install it in
// the product's place (raster/legacy/legacy.h).
#include "raster/legacy/legacy.h"

#include <algorithm>
#include <cmath>

#include "raster/kernels.h"

namespace {

using channel::AddSat;
using channel::SubSat;
using span::FOG_MAX;
using span::PERSP_BLOCK;
using span::Replicate;
using span::SHADOW_DARKEN;
using span::texel_address_t;
using span::TOP_BYTE;
using span::WrapFraction;

// Float attributes carried along the left edge.
enum FloatAttr { ATTR_U, ATTR_V, ATTR_S, ATTR_T, ATTR_W, FLOAT_ATTRS };
// Integer attributes (depths) carried along the left edge.
enum IntAttr { ATTR_Z, ATTR_LD, INT_ATTRS };

// Depths are held as floats here, so slopes and gradients are worked out before any rounding;
// LoadVertex floors them when an edge starts.
struct walk_vertex_t {
    float x, y;
    float f[FLOAT_ATTRS];
    float i[INT_ATTRS];
};

// Fill reports a bad vertex count and applies the clip slack test. Mask returns silently on a bad
// count and only requires finite positions.
enum class WalkKind { Fill, Mask };

// Left-edge values and slopes between filler calls.
struct left_edge_t {
    // Between ApplyPre and the end of the edge, x is one column to the right of the true edge; see
    // ApplyPre.
    float x, dx;
    float f[FLOAT_ATTRS];
    float fslope[FLOAT_ATTRS];
    int32_t i[INT_ATTRS];
    float islope[INT_ATTRS];
};

void LoadVertex(left_edge_t& e, const walk_vertex_t& v)
{
    e.x = v.x;
    for (int k = 0; k < FLOAT_ATTRS; ++k) {
        e.f[k] = v.f[k];
    }
    for (int k = 0; k < INT_ATTRS; ++k) {
        e.i[k] = FloorInt(v.i[k]);
    }
}

// The caller must pass a non-zero h. The first edge gets this from the skipped horizontal tops,
// later edges from the h > 0 test in EdgeWalk.
void Slopes(left_edge_t& e, const walk_vertex_t& a, const walk_vertex_t& b, float h)
{
    e.dx = (b.x - a.x) / h;
    for (int k = 0; k < FLOAT_ATTRS; ++k) {
        e.fslope[k] = (b.f[k] - a.f[k]) / h;
    }
    for (int k = 0; k < INT_ATTRS; ++k) {
        e.islope[k] = (b.i[k] - a.i[k]) / h;
    }
}

// Moves the left edge from its vertex down to the first scanline it serves.
void ApplyPre(left_edge_t& e, float pre)
{
    // The extra 1 turns the floor in ScanlineColumns into "first column right of the edge". An
    // edge at 10.25 is stored as 11.25 and starts at column 11. The right edge gets no such
    // offset, so its floored column is the last one drawn.
    e.x += e.dx * pre + 1.0f;
    for (int k = 0; k < FLOAT_ATTRS; ++k) {
        e.f[k] += e.fslope[k] * pre;
    }
    for (int k = 0; k < INT_ATTRS; ++k) {
        e.i[k] = FloorInt(static_cast<float>(e.i[k]) + e.islope[k] * pre);
    }
}

void StoreLeft(span_state_t& s, const left_edge_t& e)
{
    s.left_x = e.x;
    s.left_dx = e.dx;
    s.u = e.f[ATTR_U];
    s.v = e.f[ATTR_V];
    s.s = e.f[ATTR_S];
    s.t = e.f[ATTR_T];
    s.w = e.f[ATTR_W];
    s.du_dy = e.fslope[ATTR_U];
    s.dv_dy = e.fslope[ATTR_V];
    s.ds_dy = e.fslope[ATTR_S];
    s.dt_dy = e.fslope[ATTR_T];
    s.dw_dy = e.fslope[ATTR_W];
    s.z = e.i[ATTR_Z];
    s.ld = e.i[ATTR_LD];
    // Depth slopes become whole numbers here, so the fillers step them exactly from row to row,
    // while ApplyPre still uses the float slope for the part-row at the start of an edge.
    s.dz_dy = FloorInt(e.islope[ATTR_Z]);
    s.ld_dy = FloorInt(e.islope[ATTR_LD]);
}

// Takes back the values the filler has moved down, so the same edge can go on in the next call.
// Slopes are not read back, because the fillers here only read them.
void LoadLeft(left_edge_t& e, const span_state_t& s)
{
    e.x = s.left_x;
    e.f[ATTR_U] = s.u;
    e.f[ATTR_V] = s.v;
    e.f[ATTR_S] = s.s;
    e.f[ATTR_T] = s.t;
    e.f[ATTR_W] = s.w;
    e.i[ATTR_Z] = s.z;
    e.i[ATTR_LD] = s.ld;
}

// Scales a gradient so that the texture index sits in the top bits of a 32-bit word and repeats by
// plain overflow. With shift 8, a gradient of 65536 becomes 1 << 24, one step of an index read as
// S >> 24. With shift 7 it becomes 1 << 25.
int32_t WrapStep(float gradient, int32_t shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(FloorInt(gradient)) << (16 - shift));
}

// A NaN coordinate fails these comparisons, so it is rejected along with positions too far out.
bool InsideClipSlack(const walk_vertex_t& v)
{
    const raster_viewport_t& vp = raster_viewport;
    return v.x >= static_cast<float>(vp.clip_x0) - CLIP_SLACK && v.x <= static_cast<float>(vp.clip_x1) + CLIP_SLACK &&
           v.y >= static_cast<float>(vp.clip_y0) - CLIP_SLACK && v.y <= static_cast<float>(vp.clip_y1) + CLIP_SLACK;
}

// Walks the polygon from its top vertex down two chains: L climbs through the indices as the left
// side, R falls through them as the right side. Each stretch between vertex rows goes to the
// filler in one call through span_state. The vertex order must put the ascending chain on the
// left; where the left edge lies right of the right one, ScanlineColumns returns 0.
void EdgeWalk(const walk_input_t& in, void (*filler)(), WalkKind kind)
{
    const int n = in.n;
    if (kind == WalkKind::Fill) {
        if (n > MAX_POLY_VERTS) {
            RasterError("Wrong number of vertexes in ZoDrawPoly!");
            return;
        }
        if (n < 3) {
            return;
        }
    } else if (n < 3 || n > MASK_MAX_VERTS) {
        return;
    }

    // Top vertex: strictly below the running minimum, so the lowest index wins ties.
    int top = kind == WalkKind::Mask ? 0 : -1;
    // A y that is NaN or not below this limit is never picked. If no vertex qualifies, Fill
    // reports an error through top == -1, while Mask falls back to vertex 0.
    float min_y = FIND_FIRST_LIMIT;
    for (int k = 0; k < n; ++k) {
        if (in.pos[k].y < min_y) {
            min_y = in.pos[k].y;
            top = k;
        }
    }
    if (top < 0) {
        RasterError("strange error in ZoDrawPoly, find first");
        return;
    }

    walk_vertex_t v[MAX_POLY_VERTS];
    for (int k = 0; k < n; ++k) {
        // Rotates the order so that the top vertex becomes v[0]. With n = 4 and top = 2, the
        // source order is 2, 3, 0, 1.
        const int src = (top + k) % n;
        walk_vertex_t& d = v[k];
        // Attributes whose input array is null stay zero, so their slopes and gradients need no
        // special case later.
        d = walk_vertex_t{};
        d.x = in.pos[src].x;
        d.y = in.pos[src].y;
        if (in.uv) {
            d.f[ATTR_U] = in.uv[src].u;
            d.f[ATTR_V] = in.uv[src].v;
        }
        if (in.st) {
            d.f[ATTR_S] = in.st[src].u;
            d.f[ATTR_T] = in.st[src].v;
        }
        if (in.w) {
            d.f[ATTR_W] = in.w[src];
        }
        if (in.depth) {
            d.i[ATTR_Z] = in.depth[src];
        }
        if (in.light) {
            d.i[ATTR_LD] = in.light[src];
        }
        // One unusable vertex drops the whole polygon, before span_state has been touched.
        const bool usable = kind == WalkKind::Fill ? InsideClipSlack(d) : std::isfinite(d.x) && std::isfinite(d.y);
        if (!usable) {
            return;
        }
    }

    // Skip horizontal top edges on both chains.
    const float y0 = v[0].y;
    int L = 1;
    while (v[L].y == y0) {
        // Running out of vertices means all of them lie on the top row, so there is no height to
        // fill.
        if (++L >= n) {
            return;
        }
    }
    int R = n - 1;
    while (v[R].y == y0) {
        if (--R < 0) {
            return;
        }
    }
    // Q is the upper end of the first right edge, and it wraps to v[0] when R is the last vertex.
    // With a flat top v[0]-v[1] in a quad, L = 2 and R = 3, so the left edge starts at v[1] and
    // the right one at v[0].
    const int Q = (R + 1) % n;

    span_state_t& s = span_state;
    left_edge_t left{};
    LoadVertex(left, v[L - 1]);
    // v[L - 1] is on the top row and v[L] is not, so this height is above zero.
    Slopes(left, v[L - 1], v[L], v[L].y - v[L - 1].y);
    float right_x = v[Q].x;
    float right_dx = (v[R].x - v[Q].x) / (v[R].y - v[Q].y);

    // Per-pixel gradients from the first left and right edges, kept for the polygon.
    float fgrad[FLOAT_ATTRS];
    float igrad[INT_ATTRS];
    // With a flat top, the gradient is the difference along that top edge. With a pointed top
    // there is no width yet, so it comes from how fast the two edges part. If u grows by 2 per row
    // on the left and 10 on the right, and the edges move -1 and +3 columns per row, the gradient
    // is (10 - 2) / 4 = 2 per pixel.
    if (v[L - 1].x != v[Q].x) {
        const float span = v[Q].x - v[L - 1].x;
        for (int k = 0; k < FLOAT_ATTRS; ++k) {
            fgrad[k] = (v[Q].f[k] - v[L - 1].f[k]) / span;
        }
        for (int k = 0; k < INT_ATTRS; ++k) {
            igrad[k] = (v[Q].i[k] - v[L - 1].i[k]) / span;
        }
    } else {
        const float hr = v[R].y - v[Q].y;
        const float widen = right_dx - left.dx;
        for (int k = 0; k < FLOAT_ATTRS; ++k) {
            const float right_slope = (v[R].f[k] - v[Q].f[k]) / hr;
            fgrad[k] = (right_slope - left.fslope[k]) / widen;
        }
        for (int k = 0; k < INT_ATTRS; ++k) {
            const float right_slope = (v[R].i[k] - v[Q].i[k]) / hr;
            igrad[k] = (right_slope - left.islope[k]) / widen;
        }
    }
    s.du_dx = fgrad[ATTR_U];
    s.dv_dx = fgrad[ATTR_V];
    s.dw_dx = fgrad[ATTR_W];
    s.du_step = WrapStep(fgrad[ATTR_U], s.tex_row_shift);
    s.dv_step = WrapStep(fgrad[ATTR_V], s.tex_col_shift);
    s.ds_step = WrapStep(fgrad[ATTR_S], s.map_row_shift);
    s.dt_step = WrapStep(fgrad[ATTR_T], s.map_col_shift);
    // With w present, depth is w times DEPTH_SCALE, as SpanPersp computes its starting Z, so the
    // step must come from the same source.
    s.dz_step = in.w ? FloorInt(fgrad[ATTR_W] * DEPTH_SCALE) : FloorInt(igrad[ATTR_Z]);
    s.ld_step = FloorInt(igrad[ATTR_LD]);

    // First scanline: the one at or below the top.
    int32_t y = FloorInt(y0) + 1;
    float pre = static_cast<float>(y) - y0;
    // A top vertex exactly on a row draws that row: y0 = 3.0 gives y = 3 and pre = 0, while y0 =
    // 3.25 gives y = 4 and pre = 0.75.
    if (pre == 1.0f) {
        pre = 0.0f;
        y -= 1;
    }
    right_x += right_dx * pre;
    ApplyPre(left, pre);

    // End rows are inclusive: an edge serves scanlines down to the floor of its lower vertex.
    int32_t end_left = FloorInt(v[L].y);
    int32_t end_right = FloorInt(v[R].y);
    int32_t last = std::min(end_left, end_right);

    while (L <= R) {
        // Counts both ends, so y = 4 and last = 7 give 4 lines. The 64-bit type keeps the
        // subtraction from overflowing. Zero or less means the edge ends before the next scanline,
        // and the walk just moves on to the next vertex.
        const int64_t lines = int64_t{last} - y + 1;
        if (lines > 0) {
            StoreLeft(s, left);
            s.right_x = right_x;
            s.right_dx = right_dx;
            s.y = y;
            s.lines = static_cast<int32_t>(lines);
            // The filler must leave y, lines and the edge values advanced past its last row,
            // because the walk resumes from what it reads back.
            filler();
            LoadLeft(left, s);
            right_x = s.right_x;
            y = s.y;
        }
        // When both edges end on the same row, the left one moves on first. The next pass then
        // finds no lines left for the old right edge and moves that one as well.
        if (end_left <= end_right) {
            LoadVertex(left, v[L]);
            // Unlike at the top vertex, a pre of 1 is kept here. The edge above has already drawn
            // the row of a vertex at y = 5.0, so the new edge starts at row 6.
            pre = static_cast<float>(FloorInt(v[L].y) + 1) - v[L].y;
            ++L;
            if (L > R) {
                break;
            }
            end_left = FloorInt(v[L].y);
            last = std::min(end_left, end_right);
            const float h = v[L].y - v[L - 1].y;
            // A flat edge keeps the old slopes, which avoids a division by zero. It is never drawn
            // with them: its end row is already above y, so the next vertex is loaded first.
            if (h > 0.0f) {
                Slopes(left, v[L - 1], v[L], h);
            }
            ApplyPre(left, pre);
        } else {
            // The right side needs only its x. Every attribute starts at the left edge and crosses
            // the span by the polygon's gradients.
            right_x = v[R].x;
            pre = static_cast<float>(FloorInt(v[R].y) + 1) - v[R].y;
            --R;
            if (L > R) {
                break;
            }
            end_right = FloorInt(v[R].y);
            last = std::min(end_left, end_right);
            const float h = v[R].y - v[R + 1].y;
            if (h > 0.0f) {
                right_dx = (v[R].x - v[R + 1].x) / h;
            }
            right_x += right_dx * pre;
        }
    }
}

enum class Fill { Tex, Blend, Add, MapAdd8, MapSub8, MapAdd32, MapSub32, Shadowed, TexNoZ, Fog, Depth };

// Cuts one scanline's columns to the clip rectangle. Returns the count (<= 0: nothing).
inline int32_t ScanlineColumns(const span_state_t& s, int32_t& first)
{
    // left_x already carries the offset from ApplyPre. For a left edge at 10.25 and a right edge
    // at 14.5, this gives columns 11 to 14, a count of 4.
    first = FloorInt(s.left_x);
    int32_t final_col = FloorInt(s.right_x);
    // Column clip_x0 itself is left out, while clip_x1 is included.
    first = std::max(first, raster_viewport.clip_x0 + 1);
    final_col = std::min(final_col, raster_viewport.clip_x1);
    // An infinite edge slope can leave the right end far left of the left one.
    return final_col >= first ? final_col - first + 1 : 0;
}

// Moves the edge values down one row for SpanFill. It leaves w alone, since only SpanPersp steps
// that.
inline void AdvanceScanline(span_state_t& s)
{
    s.left_x += s.left_dx;
    s.right_x += s.right_dx;
    s.u += s.du_dy;
    s.v += s.dv_dy;
    s.s += s.ds_dy;
    s.t += s.dt_dy;
    // Added as unsigned, so that a depth passing the 32-bit range wraps instead of being a signed
    // overflow.
    s.z = static_cast<int32_t>(static_cast<uint32_t>(s.z) + static_cast<uint32_t>(s.dz_dy));
    s.ld = static_cast<int32_t>(static_cast<uint32_t>(s.ld) + static_cast<uint32_t>(s.ld_dy));
    s.y += 1;
    s.lines -= 1;
}

inline bool RowInside(int32_t y) { return y >= raster_viewport.clip_y0 && y <= raster_viewport.clip_y1; }

// One loop body serves all the fillers except the perspective one. F is known at compile time, so
// each version keeps only its own texture, map and depth work. State that stays fixed for the call
// is copied to locals; the edge values are read afresh from span_state on each row.
template <Fill F>
void SpanFill()
{
    constexpr bool kUsesTexture = F != Fill::Fog && F != Fill::Depth;
    constexpr bool kUsesMap =
        F == Fill::MapAdd8 || F == Fill::MapSub8 || F == Fill::MapAdd32 || F == Fill::MapSub32 || F == Fill::Shadowed;
    constexpr bool kUsesDepth = F != Fill::TexNoZ;

    span_state_t& s = span_state;
    const int32_t width = raster_viewport.width;
    const int32_t centre = raster_viewport.centre;
    uint32_t* const frame = raster_frame;
    // For Depth, `texture` is the target rather than a source: it must point to a writable 16-bit
    // buffer laid out like the z-buffer, since the same offset p indexes it. The frame is not
    // touched.
    uint16_t* const zbuf = F == Fill::Depth ? static_cast<uint16_t*>(const_cast<void*>(s.texture)) : raster_zbuffer;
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
        // A row outside the clip rectangle draws nothing but is still stepped below, so later rows
        // stay on the edge.
        const int32_t count = RowInside(s.y) ? ScanlineColumns(s, first) : 0;
        if (count > 0) {
            // Distance from the true edge to the centre of the first column drawn, with the offset
            // from ApplyPre cancelled: for an edge at 10.25, 12 - 11.25 = 0.75. If clipping moves
            // `first` right, pre grows to match, and U and V start at the right texel.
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
            // Depth, light and map coordinates start from the edge value itself; only U and V are
            // moved on by pre.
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
                    // Depth is compared as the signed upper 16 bits. The larger value wins and
                    // ties are drawn, so a later polygon covers an earlier one at equal depth.
                    const int16_t zt = static_cast<int16_t>(static_cast<int32_t>(Z) >> 16);
                    const int16_t stored = static_cast<int16_t>(zb[i]);
                    if (zt >= stored) {
                        if constexpr (F == Fill::Tex) {
                            fb[i] = texel;
                        } else if constexpr (F == Fill::Blend) {
                            // Averages by halving both colours first. The mask removes the bit
                            // that each channel would shift into its neighbour, and two halves
                            // reach at most 0xFE, so nothing carries over. The top byte becomes
                            // zero.
                            fb[i] = ((fb[i] >> 1) & 0x7F7F7Fu) + ((texel >> 1) & 0x7F7F7Fu);
                        } else if constexpr (F == Fill::Add) {
                            fb[i] = AddSat(texel, fb[i]) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapAdd8) {
                            // The map is 128 by 128, indexed by the top 7 bits of each coordinate.
                            // S = 0x06000000 and T = 0x02000000 give row 3, column 1, so entry
                            // 385.
                            const uint32_t m = map8[((S >> 25) << 7) + (T >> 25)];
                            fb[i] = AddSat(texel, Replicate(m)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapSub8) {
                            const uint32_t m = map8[((S >> 25) << 7) + (T >> 25)];
                            fb[i] = SubSat(texel, Replicate(m)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapAdd32) {
                            // Unlike the 8-bit maps, the size comes from the map shifts in
                            // span_state.
                            const uint32_t q = map32[map_index(S, T)];
                            fb[i] = AddSat(texel, q) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::MapSub32) {
                            const uint32_t q = map32[map_index(S, T)];
                            fb[i] = SubSat(texel, q) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::Shadowed) {
                            // Light map and mask are both 256 wide and share this index, so they
                            // must cover the same area.
                            const uint32_t idx = ((S >> 24) << 8) + (T >> 24);
                            const int16_t light = static_cast<int16_t>(static_cast<int32_t>(LD) >> 16);
                            // A light-map depth greater than this pixel's depth means shadow and a
                            // fixed darkening. Otherwise, ties included, the mask gives the amount
                            // to subtract.
                            const uint32_t k = light_map[idx] > light ? SHADOW_DARKEN : mask[idx];
                            fb[i] = SubSat(texel, Replicate(k)) | (texel & TOP_BYTE);
                        } else if constexpr (F == Fill::Fog) {
                            // The gap to the depth already stored sets the strength. With zt = 100
                            // and stored = 20 it is 80 >> 3 = 10, capped at FOG_MAX.
                            const int32_t gap = ((zt - stored) & 0xFFFF) >> 3;
                            const uint32_t d = static_cast<uint32_t>(std::min(gap, FOG_MAX));
                            // The amount is subtracted from the second and third bytes only; the
                            // low byte and the top byte keep their old values.
                            fb[i] = SubSat(fb[i], d * 0x010100u) | (fb[i] & (TOP_BYTE | 0xFFu));
                        }
                        zb[i] = static_cast<uint16_t>(zt);
                    }
                }
                // The steps also run for pixels that fail the depth test, or the rest of the row
                // would slip.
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

// Divides u and v by w only at block ends and steps linearly in between, which spares a division
// per pixel. It uses its own row step at the end because it needs w and takes its depth from w
// rather than from z.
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
        // Leaves the pointers at the next pixel, so consecutive blocks join up.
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
            // The shift by 4 here and in the block steps relies on PERSP_BLOCK being 16. A count
            // of 37 gives 2 blocks and a rest of 5.
            const int32_t blocks = count >> 4;
            const int32_t rest = count & (PERSP_BLOCK - 1);
            float fu = a / c;
            float fv = b / c;
            // U and V are set once per row. Blocks change only dU and dV, so each block goes on
            // from where the last one stopped.
            U = static_cast<uint32_t>(FloorInt(fu)) << row_up;
            V = static_cast<uint32_t>(FloorInt(fv)) << col_up;
            Z = static_cast<uint32_t>(FloorInt(DEPTH_SCALE * c));
            const intptr_t p = static_cast<intptr_t>(s.y) * width + first + centre;
            fb = frame + p;
            zb = zbuf + p;
            for (int32_t k = 0; k < blocks; ++k) {
                const float pu = fu;
                const float pv = fv;
                // Moves to the far end of the block before drawing, so that the step leads from
                // the exact value at the start towards the one at the end.
                c += dw16;
                a += du16;
                b += dv16;
                fu = a / c;
                fv = b / c;
                // The unsigned shift fills a negative difference with zeros at the top, but the
                // left shift pushes those bits out when it is 4 or more. With a shift of 8, -32
                // becomes 0x0FFFFFFE and then 0xFFFFFE00, which is -2 << 8.
                dU = (static_cast<uint32_t>(FloorInt(fu - pu)) >> 4) << row_up;
                dV = (static_cast<uint32_t>(FloorInt(fv - pv)) >> 4) << col_up;
                pixels(PERSP_BLOCK);
            }
            if (rest > 0) {
                const float pu = fu;
                const float pv = fv;
                // The remaining pixels have one interval fewer than their count, so the step aims
                // at the last pixel itself: a rest of 5 divides by 4.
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

void FillWalk(const walk_input_t& in, span_kernel_t filler) { EdgeWalk(in, filler, WalkKind::Fill); }

void MaskWalk(int n, const screen_vertex_t* pos)
{
    // A mask needs positions alone. The null arrays leave every other attribute at zero.
    EdgeWalk({n, pos, nullptr, nullptr, nullptr, nullptr, nullptr}, SpanMask, WalkKind::Mask);
}

constexpr span_kernels_t legacy_kernels = {SpanTex,     SpanBlend,    SpanAdd,      SpanMapAdd8,
                                           SpanMapSub8, SpanMapAdd32, SpanMapSub32, SpanShadowed,
                                           SpanTexNoZ,  SpanFog,      SpanDepth,    SpanPersp};

// The old walk serves every span kind: it carries every attribute.
constexpr edge_walks_t LegacyWalks()
{
    edge_walks_t t{};
    t.fill.fill(FillWalk);
    t.mask = MaskWalk;
    return t;
}
// The address of this table also serves as the mark by which CurrentDrawPath knows that the old
// rasteriser is in place, so it must stay a single object.
constexpr edge_walks_t legacy_walks = LegacyWalks();

}  // namespace

draw_path_t DrawPathAt(int index)
{
    // Index 0 is the old rasteriser, so product paths are shifted by one: index 1 is raster_path_t
    // value 0. Negative values also give the old one, but there is no upper check.
    return index <= 0 ? LEGACY_PATH : draw_path_t{false, static_cast<raster_path_t>(index - 1)};
}

bool DrawPathSupported(draw_path_t p) { return p.legacy || RasterPathSupported(p.path); }

std::vector<draw_path_t> SupportedDrawPaths()
{
    std::vector<draw_path_t> paths;
    for (int k = 0; k < DRAW_PATHS; ++k) {
        // Index 0 passes on any processor, so the list is never empty and starts with the
        // reference.
        if (DrawPathSupported(DrawPathAt(k))) {
            paths.push_back(DrawPathAt(k));
        }
    }
    return paths;
}

const char* DrawPathName(draw_path_t p) { return p.legacy ? "legacy" : RasterPathName(p.path); }

bool SetDrawPath(draw_path_t p)
{
    if (!p.legacy) {
        return SetRasterPath(p.path);
    }
    // Walks and fillers are replaced together, since they share the conventions of span_state,
    // such as the one-column offset in left_x.
    InstallDrawers(legacy_walks, legacy_kernels);
    return true;
}

// `path` is filled in from CurrentRasterPath in both cases; while `legacy` is true it does not
// describe what draws.
draw_path_t CurrentDrawPath() { return {edge_walks == &legacy_walks, CurrentRasterPath()}; }
