// The edge walk, told once for every drawer. It finds the top vertex, walks
// the left chain (increasing indices) and the right chain downward, computes
// per-pixel gradients once from the first left and right edges, and hands
// runs of scanlines to a span filler through span_state.
#include "raster/edgewalk.h"

#include <algorithm>
#include <cmath>

#include "raster/spans.h"

namespace {

// Float attributes carried along the left edge.
enum FloatAttr { ATTR_U, ATTR_V, ATTR_S, ATTR_T, ATTR_W, FLOAT_ATTRS };
// Integer attributes (depths) carried along the left edge.
enum IntAttr { ATTR_Z, ATTR_LD, INT_ATTRS };

constexpr float FIND_FIRST_LIMIT = 10000.0f;  // a top vertex must lie above this y
// Clipped vertices may lie this far outside the clip rectangle through
// rounding; anything farther did not come through the clippers.
constexpr float CLIP_SLACK = 2.0f;
constexpr int MASK_MAX_VERTS = 10;

struct walk_vertex_t {
    float x, y;
    float f[FLOAT_ATTRS];
    float i[INT_ATTRS];
};

// What a drawer hands to the walk; null arrays are not carried (zero).
struct walk_input_t {
    int n;
    const screen_vertex_t* pos;
    const tex_pair_t* uv;
    const tex_pair_t* st;
    const float* w;       // perspective member: 1/z
    const float* depth;   // integer depth attribute
    const float* light;   // integer light depth attribute
};

enum class WalkKind { Fill, Mask };

// Left-edge values and slopes between filler calls.
struct left_edge_t {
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
    s.dz_dy = FloorInt(e.islope[ATTR_Z]);
    s.ld_dy = FloorInt(e.islope[ATTR_LD]);
}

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

int32_t WrapStep(float gradient, int32_t shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(FloorInt(gradient)) << (16 - shift));
}

bool InsideClipSlack(const walk_vertex_t& v)
{
    const raster_viewport_t& vp = raster_viewport;
    return v.x >= static_cast<float>(vp.clip_x0) - CLIP_SLACK &&
           v.x <= static_cast<float>(vp.clip_x1) + CLIP_SLACK &&
           v.y >= static_cast<float>(vp.clip_y0) - CLIP_SLACK &&
           v.y <= static_cast<float>(vp.clip_y1) + CLIP_SLACK;
}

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
        const int src = (top + k) % n;
        walk_vertex_t& d = v[k];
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
        const bool usable = kind == WalkKind::Fill ? InsideClipSlack(d)
                                                   : std::isfinite(d.x) && std::isfinite(d.y);
        if (!usable) {
            return;
        }
    }

    // Skip horizontal top edges on both chains.
    const float y0 = v[0].y;
    int L = 1;
    while (v[L].y == y0) {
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
    const int Q = (R + 1) % n;

    span_state_t& s = span_state;
    left_edge_t left{};
    LoadVertex(left, v[L - 1]);
    Slopes(left, v[L - 1], v[L], v[L].y - v[L - 1].y);
    float right_x = v[Q].x;
    float right_dx = (v[R].x - v[Q].x) / (v[R].y - v[Q].y);

    // Per-pixel gradients from the first left and right edges, kept for the polygon.
    float fgrad[FLOAT_ATTRS];
    float igrad[INT_ATTRS];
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
    s.dz_step = in.w ? FloorInt(fgrad[ATTR_W] * DEPTH_SCALE) : FloorInt(igrad[ATTR_Z]);
    s.ld_step = FloorInt(igrad[ATTR_LD]);

    // First scanline: the one at or below the top.
    int32_t y = FloorInt(y0) + 1;
    float pre = static_cast<float>(y) - y0;
    if (pre == 1.0f) {
        pre = 0.0f;
        y -= 1;
    }
    right_x += right_dx * pre;
    ApplyPre(left, pre);

    int32_t end_left = FloorInt(v[L].y);
    int32_t end_right = FloorInt(v[R].y);
    int32_t last = std::min(end_left, end_right);

    while (L <= R) {
        const int64_t lines = int64_t{last} - y + 1;
        if (lines > 0) {
            StoreLeft(s, left);
            s.right_x = right_x;
            s.right_dx = right_dx;
            s.y = y;
            s.lines = static_cast<int32_t>(lines);
            filler();
            LoadLeft(left, s);
            right_x = s.right_x;
            y = s.y;
        }
        if (end_left <= end_right) {
            LoadVertex(left, v[L]);
            pre = static_cast<float>(FloorInt(v[L].y) + 1) - v[L].y;
            ++L;
            if (L > R) {
                break;
            }
            end_left = FloorInt(v[L].y);
            last = std::min(end_left, end_right);
            const float h = v[L].y - v[L - 1].y;
            if (h > 0.0f) {
                Slopes(left, v[L - 1], v[L], h);
            }
            ApplyPre(left, pre);
        } else {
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

// Targets of the mask filler.
uint32_t* mask_image = nullptr;
int32_t mask_width = 0;
int32_t mask_height = 0;

// Halves and marks the unmarked pixels of the scanlines in span_state.
void SpanMask()
{
    constexpr uint32_t MARK = 0x80000000u;
    span_state_t& s = span_state;
    while (s.lines > 0) {
        const int32_t first = FloorInt(s.left_x);
        const int32_t final_col = FloorInt(s.right_x);
        if (first >= 0 && final_col < mask_width && s.y >= 0 && s.y < mask_height) {
            uint32_t* row = mask_image + static_cast<intptr_t>(s.y) * mask_width;
            for (int32_t c = first; c <= final_col; ++c) {
                if (!(row[c] & MARK)) {
                    row[c] = ((row[c] >> 1) & 0x7F7F7Fu) | MARK;
                }
            }
        }
        s.left_x += s.left_dx;
        s.right_x += s.right_dx;
        s.y += 1;
        s.lines -= 1;
    }
}

void SetTexture(const uint32_t* tex, int32_t width, int32_t height)
{
    span_state.texture = tex;
    span_state.tex_row_shift = TexShift(static_cast<uint32_t>(height));
    span_state.tex_col_shift = TexShift(static_cast<uint32_t>(width));
}

void SetMap(const void* map, int32_t width, int32_t height)
{
    span_state.map = map;
    span_state.map_row_shift = TexShift(static_cast<uint32_t>(height));
    span_state.map_col_shift = TexShift(static_cast<uint32_t>(width));
}

// Common front of the frame drawers: the shifts a filler may read must be
// valid even when its drawer carries no such map.
void Targets(uint32_t* fb)
{
    raster_frame = fb;
    SetTexture(nullptr, 0, 0);
    SetMap(nullptr, 0, 0);
}

void TwoMap(void (*filler)(), uint32_t* fb, int n, const screen_vertex_t* pos,
            const tex_pair_t* uv, const tex_pair_t* st, const float* depth, int32_t tex_width,
            int32_t tex_height, const uint32_t* tex, int32_t map_width, int32_t map_height,
            const void* map)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    SetMap(map, map_width, map_height);
    EdgeWalk({n, pos, uv, st, nullptr, depth, nullptr}, filler, WalkKind::Fill);
}

void Affine(void (*filler)(), uint32_t* fb, int n, const screen_vertex_t* pos,
            const tex_pair_t* uv, const float* depth, int32_t tex_width, int32_t tex_height,
            const uint32_t* tex)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    EdgeWalk({n, pos, uv, nullptr, nullptr, depth, nullptr}, filler, WalkKind::Fill);
}

}  // namespace

bool ViewportAddressable()
{
    const raster_viewport_t& vp = raster_viewport;
    if (vp.width <= 0 || vp.height <= 0 || vp.clip_x0 + 1 > vp.clip_x1 || vp.clip_y0 > vp.clip_y1) {
        return false;
    }
    const int64_t size = int64_t{vp.width} * vp.height;
    const int64_t lowest = int64_t{vp.clip_y0} * vp.width + vp.clip_x0 + 1 + vp.centre;
    const int64_t highest = int64_t{vp.clip_y1} * vp.width + vp.clip_x1 + vp.centre;
    return lowest >= 0 && highest < size;
}

void ZoDrawPoly(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uvz,
                const float* w, int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    EdgeWalk({n, pos, uvz, nullptr, w, nullptr, nullptr}, SpanPersp, WalkKind::Fill);
}

void ZoDrawPolyTex(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                   const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(SpanTex, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyBlend(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                     const float* depth, int32_t tex_width, int32_t tex_height,
                     const uint32_t* tex)
{
    Affine(SpanBlend, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyAdd(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                   const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(SpanAdd, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyMapAdd8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                       const tex_pair_t* st, const float* depth, int32_t tex_width,
                       int32_t tex_height, const uint32_t* tex, int32_t map_width,
                       int32_t map_height, const void* map)
{
    TwoMap(SpanMapAdd8, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width,
           map_height, map);
}

void ZoDrawPolyMapSub8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                       const tex_pair_t* st, const float* depth, int32_t tex_width,
                       int32_t tex_height, const uint32_t* tex, int32_t map_width,
                       int32_t map_height, const void* map)
{
    TwoMap(SpanMapSub8, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width,
           map_height, map);
}

void ZoDrawPolyMapAdd32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                        const tex_pair_t* st, const float* depth, int32_t tex_width,
                        int32_t tex_height, const uint32_t* tex, int32_t map_width,
                        int32_t map_height, const void* map)
{
    TwoMap(SpanMapAdd32, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width,
           map_height, map);
}

void ZoDrawPolyMapSub32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                        const tex_pair_t* st, const float* depth, int32_t tex_width,
                        int32_t tex_height, const uint32_t* tex, int32_t map_width,
                        int32_t map_height, const void* map)
{
    TwoMap(SpanMapSub32, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width,
           map_height, map);
}

void ZoDrawPolyShadowed(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                        const tex_pair_t* st, const float* depth, const float* light,
                        int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                        int32_t map_width, int32_t map_height, const uint16_t* map)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    SetMap(map, map_width, map_height);
    EdgeWalk({n, pos, uv, st, nullptr, depth, light}, SpanShadowed, WalkKind::Fill);
}

void ZoDrawPolyNoZ(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
                   int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(SpanTexNoZ, fb, n, pos, uv, nullptr, tex_width, tex_height, tex);
}

void ZoDrawPolyFog(uint32_t* fb, int n, const screen_vertex_t* pos, const float* depth)
{
    Affine(SpanFog, fb, n, pos, nullptr, depth, 0, 0, nullptr);
}

void ZoDrawPolyDepth(int n, const screen_vertex_t* pos, uint16_t* map, const float* depth)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(nullptr);
    span_state.texture = map;
    EdgeWalk({n, pos, nullptr, nullptr, nullptr, depth, nullptr}, SpanDepth, WalkKind::Fill);
}

void ZoDrawPolyMask(int n, const screen_vertex_t* pos, uint32_t* image, int32_t image_width,
                    int32_t image_height)
{
    if (!image || image_width <= 0 || image_height <= 0) {
        return;
    }
    mask_image = image;
    mask_width = image_width;
    mask_height = image_height;
    EdgeWalk({n, pos, nullptr, nullptr, nullptr, nullptr, nullptr}, SpanMask, WalkKind::Mask);
}
