// The edge walk, told once for every drawer. It finds the top vertex, walks
// the left chain (increasing indices) and the right chain downward, computes
// per-pixel gradients once from the first left and right edges, and hands
// runs of scanlines to a span filler through span_state.
//
// The walk is compiled once per attribute set, so a drawer interpolates only
// what its filler reads, and triangles, the common case, take a straight
// path instead of the general polygon loop. The arithmetic is the same on
// every path (and the same as the old walk the path tests compare with):
// same coverage, same values.
#include "raster/edgewalk.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "raster/kernels.h"
#include "raster/quad.h"

mask_target_t mask_target{};

namespace {

// The attributes a drawer carries: NF floats (u and v, then w = 1/z for the
// perspective member or s and t for a second map) and NI integer depths (the
// depth, then the light depth). Along an edge they travel in one row with x
// first: x, the floats, the integers (as floats on the vertices).
template <int NF_, int NI_, bool PERSP_ = false>
struct carry_t {
    static constexpr int NF = NF_;
    static constexpr int NI = NI_;
    static constexpr bool PERSP = PERSP_;
    static constexpr int ROW = 1 + NF + NI;
    static constexpr int U = 1, V = 2, W = 3, S = 3, T = 4;  // float attributes in a row
    static constexpr int Z = 1 + NF, LD = 2 + NF;            // integer attributes in a row
};
using CarryPersp = carry_t<3, 0, true>;
using CarryAffine = carry_t<2, 1>;
using CarryNoZ = carry_t<2, 0>;
using CarryTwoMap = carry_t<4, 1>;
using CarryShadowed = carry_t<4, 2>;
using CarryDepth = carry_t<0, 1>;
using CarryNone = carry_t<0, 0>;

template <class C>
using row_t = std::array<float, C::ROW>;

template <class C>
struct vertex_t {
    float y;
    row_t<C> a;
};

// Element by element (a - b) / d, four divisions to an instruction; every
// element is exactly the scalar expression.
template <size_t N>
std::array<float, N> DiffOver(const std::array<float, N>& a, const std::array<float, N>& b, float d)
{
    auto at = [](const std::array<float, N>& r, size_t k) { return k < N ? r[k] : 0.0f; };
    std::array<float, N> out{};
    const float4_t den = Splat4(d);
    for (size_t k = 0; k < N; k += 4) {
        const float4_t q = (Quad(at(a, k), at(a, k + 1), at(a, k + 2), at(a, k + 3)) -
                            Quad(at(b, k), at(b, k + 1), at(b, k + 2), at(b, k + 3))) /
                           den;
        out[k] = Lane<0>(q);
        if (k + 1 < N) out[k + 1] = Lane<1>(q);
        if (k + 2 < N) out[k + 2] = Lane<2>(q);
        if (k + 3 < N) out[k + 3] = Lane<3>(q);
    }
    return out;
}

// Input vertex k; attributes from a null array are zero.
template <class C>
vertex_t<C> LoadInput(const walk_input_t& in, int k)
{
    vertex_t<C> d{in.pos[k].y, {}};
    d.a[0] = in.pos[k].x;
    if constexpr (C::NF >= 2) {
        if (in.uv) {
            d.a[C::U] = in.uv[k].u;
            d.a[C::V] = in.uv[k].v;
        }
    }
    if constexpr (C::PERSP) {
        d.a[C::W] = in.w ? in.w[k] : 0.0f;
    } else if constexpr (C::NF == 4) {
        if (in.st) {
            d.a[C::S] = in.st[k].u;
            d.a[C::T] = in.st[k].v;
        }
    }
    if constexpr (C::NI >= 1) {
        d.a[C::Z] = in.depth ? in.depth[k] : 0.0f;
    }
    if constexpr (C::NI >= 2) {
        d.a[C::LD] = in.light ? in.light[k] : 0.0f;
    }
    return d;
}

// Left-edge values and slopes between filler calls: x and the float
// attributes in `val` (the integer places there are unused), the integer
// attributes floored in `i`.
template <class C>
struct left_edge_t {
    row_t<C> val;
    row_t<C> slope;
    std::array<int32_t, C::NI> i;
};

template <class C>
void LoadVertex(left_edge_t<C>& e, const vertex_t<C>& v)
{
    e.val = v.a;
    for (int k = 0; k < C::NI; ++k) {
        e.i[k] = FloorInt(v.a[C::Z + k]);
    }
}

// Moves the left edge from its vertex down to the first scanline it serves.
template <class C>
void ApplyPre(left_edge_t<C>& e, float pre)
{
    e.val[0] += e.slope[0] * pre + 1.0f;
    for (int k = 1; k <= C::NF; ++k) {
        e.val[k] += e.slope[k] * pre;
    }
    for (int k = 0; k < C::NI; ++k) {
        e.i[k] = FloorInt(static_cast<float>(e.i[k]) + e.slope[C::Z + k] * pre);
    }
}

int32_t WrapStep(float gradient, int32_t shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(FloorInt(gradient)) << (16 - shift));
}

// Per-pixel gradients from the first left edge (L - 1 to L) and right edge
// (Q to R), kept for the whole polygon (element 0 unused).
template <class C>
void Gradients(const vertex_t<C>* v, int L, int R, int Q, const left_edge_t<C>& left, float right_dx)
{
    const vertex_t<C>& a = v[L - 1];
    const vertex_t<C>& q = v[Q];
    row_t<C> grad;
    if (a.a[0] != q.a[0]) {
        grad = DiffOver(q.a, a.a, q.a[0] - a.a[0]);
    } else {
        // The right edge's attribute slopes against the left's, over the widening.
        grad = DiffOver(DiffOver(v[R].a, q.a, v[R].y - q.y), left.slope, right_dx - left.slope[0]);
    }
    span_state_t& s = span_state;
    if constexpr (C::NF >= 2) {
        s.du_dx = grad[C::U];
        s.dv_dx = grad[C::V];
        s.du_step = WrapStep(grad[C::U], s.tex_row_shift);
        s.dv_step = WrapStep(grad[C::V], s.tex_col_shift);
    }
    if constexpr (C::PERSP) {
        s.dw_dx = grad[C::W];
        s.dz_step = FloorInt(grad[C::W] * DEPTH_SCALE);
    } else if constexpr (C::NF == 4) {
        s.ds_step = WrapStep(grad[C::S], s.map_row_shift);
        s.dt_step = WrapStep(grad[C::T], s.map_col_shift);
    }
    if constexpr (C::NI >= 1) {
        s.dz_step = FloorInt(grad[C::Z]);
    }
    if constexpr (C::NI >= 2) {
        s.ld_step = FloorInt(grad[C::LD]);
    }
}

// The walk's running state: the left edge, the right edge's x and the
// current scanline.
template <class C>
struct walk_t {
    const vertex_t<C>* v;
    span_kernel_t filler;
    left_edge_t<C> left;
    float right_x, right_dx;
    int32_t y;

    // Starts the first left edge (L - 1 to L) and right edge (Q to R) on the
    // first scanline at or below the top.
    void Begin(int L, int R, int Q)
    {
        LoadVertex(left, v[L - 1]);
        left.slope = DiffOver(v[L].a, v[L - 1].a, v[L].y - v[L - 1].y);
        right_x = v[Q].a[0];
        right_dx = (v[R].a[0] - v[Q].a[0]) / (v[R].y - v[Q].y);
        Gradients(v, L, R, Q, left, right_dx);
        const float y0 = v[0].y;
        y = FloorInt(y0) + 1;
        float pre = static_cast<float>(y) - y0;
        if (pre == 1.0f) {
            pre = 0.0f;
            y -= 1;
        }
        right_x += right_dx * pre;
        ApplyPre(left, pre);
    }

    // Scanlines y .. last through the filler, which leaves the edges on last + 1.
    void Fill(int32_t last)
    {
        const int64_t lines = int64_t{last} - y + 1;
        if (lines <= 0) {
            return;
        }
        Load(lines);
        filler();
        Store();
    }

    // Hands the edges on scanline y and `lines` scanlines to the filler's state.
    void Load(int64_t lines)
    {
        span_state_t& s = span_state;
        s.left_x = left.val[0];
        s.left_dx = left.slope[0];
        s.right_x = right_x;
        s.right_dx = right_dx;
        s.y = y;
        s.lines = static_cast<int32_t>(lines);
        if constexpr (C::NF >= 2) {
            s.u = left.val[C::U];
            s.v = left.val[C::V];
            s.du_dy = left.slope[C::U];
            s.dv_dy = left.slope[C::V];
        }
        if constexpr (C::PERSP) {
            s.w = left.val[C::W];
            s.dw_dy = left.slope[C::W];
        } else if constexpr (C::NF == 4) {
            s.s = left.val[C::S];
            s.t = left.val[C::T];
            s.ds_dy = left.slope[C::S];
            s.dt_dy = left.slope[C::T];
        }
        if constexpr (C::NI >= 1) {
            s.z = left.i[0];
            s.dz_dy = FloorInt(left.slope[C::Z]);
        }
        if constexpr (C::NI >= 2) {
            s.ld = left.i[1];
            s.ld_dy = FloorInt(left.slope[C::LD]);
        }
    }

    // Takes the edges back from the filler's state.
    void Store()
    {
        const span_state_t& s = span_state;
        left.val[0] = s.left_x;
        if constexpr (C::NF >= 2) {
            left.val[C::U] = s.u;
            left.val[C::V] = s.v;
        }
        if constexpr (C::PERSP) {
            left.val[C::W] = s.w;
        } else if constexpr (C::NF == 4) {
            left.val[C::S] = s.s;
            left.val[C::T] = s.t;
        }
        if constexpr (C::NI >= 1) {
            left.i[0] = s.z;
        }
        if constexpr (C::NI >= 2) {
            left.i[1] = s.ld;
        }
        right_x = s.right_x;
        y = s.y;
    }

    // A triangle's scanlines from y down in one filler call (the perspective
    // filler's second half, span_state_t::next_lines): the same edges and
    // values as Fill, NextLeft or NextRight and Fill again.
    void FillHalves(bool flat_top, int32_t end_left, int32_t end_right)
    {
        const int64_t first = std::max(int64_t{std::min(end_left, end_right)} - y + 1, int64_t{0});
        Load(first);
        span_state_t& s = span_state;
        int64_t second = 0;
        if (!flat_top) {
            const int64_t from = y + first;
            if (end_left <= end_right) {
                NextLeft(1);
                second = end_right - from + 1;
                s.next_is_left = true;
                s.next_x = left.val[0];
                s.next_dx = left.slope[0];
                s.next_u = left.val[C::U];
                s.next_v = left.val[C::V];
                s.next_w = left.val[C::W];
                s.next_du_dy = left.slope[C::U];
                s.next_dv_dy = left.slope[C::V];
                s.next_dw_dy = left.slope[C::W];
            } else {
                NextRight(2);
                second = end_left - from + 1;
                s.next_is_left = false;
                s.next_x = right_x;
                s.next_dx = right_dx;
            }
        }
        s.next_lines = static_cast<int32_t>(std::max(second, int64_t{0}));
        if (first > 0 || s.next_lines > 0) {
            filler();
        }
        s.next_lines = 0;
    }

    // The left chain goes on from vertex L to L + 1.
    void NextLeft(int L)
    {
        LoadVertex(left, v[L]);
        const float pre = static_cast<float>(FloorInt(v[L].y) + 1) - v[L].y;
        const float h = v[L + 1].y - v[L].y;
        if (h > 0.0f) {
            left.slope = DiffOver(v[L + 1].a, v[L].a, h);
        }
        ApplyPre(left, pre);
    }

    // The right chain goes on from vertex R to R - 1.
    void NextRight(int R)
    {
        right_x = v[R].a[0];
        const float pre = static_cast<float>(FloorInt(v[R].y) + 1) - v[R].y;
        const float h = v[R - 1].y - v[R].y;
        if (h > 0.0f) {
            right_dx = (v[R - 1].a[0] - v[R].a[0]) / h;
        }
        right_x += right_dx * pre;
    }
};

// A triangle (local vertex 0 the top): at most two runs of scanlines.
template <class C>
void WalkTriangle(const vertex_t<C>* v, span_kernel_t filler)
{
    const float y0 = v[0].y;
    int L = 1;
    int R = 2;
    if (v[1].y == y0) {
        if (v[2].y == y0) {
            return;  // a horizontal line
        }
        L = 2;  // flat top on the left chain
    } else if (v[2].y == y0) {
        R = 1;  // flat top on the right chain
    }
    walk_t<C> w{v, filler, {}, 0.0f, 0.0f, 0};
    w.Begin(L, R, R == 2 ? 0 : 2);
    const int32_t end_left = FloorInt(v[L].y);
    const int32_t end_right = FloorInt(v[R].y);
    if constexpr (C::PERSP) {
        w.FillHalves(L == R, end_left, end_right);
        return;
    }
    w.Fill(std::min(end_left, end_right));
    if (L == R) {
        return;  // flat top: one edge pair reaches the bottom vertex
    }
    if (end_left <= end_right) {
        w.NextLeft(1);
        w.Fill(end_right);
    } else {
        w.NextRight(2);
        w.Fill(end_left);
    }
}

// Any convex polygon of n vertices (local vertex 0 the top).
template <class C>
void WalkPolygon(const vertex_t<C>* v, int n, span_kernel_t filler)
{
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
    walk_t<C> w{v, filler, {}, 0.0f, 0.0f, 0};
    w.Begin(L, R, R + 1 < n ? R + 1 : 0);
    int32_t end_left = FloorInt(v[L].y);
    int32_t end_right = FloorInt(v[R].y);
    while (L <= R) {
        w.Fill(std::min(end_left, end_right));
        if (end_left <= end_right) {
            if (L + 1 > R) {
                break;
            }
            w.NextLeft(L);
            ++L;
            end_left = FloorInt(v[L].y);
        } else {
            if (L > R - 1) {
                break;
            }
            w.NextRight(R);
            --R;
            end_right = FloorInt(v[R].y);
        }
    }
}

// Clipped vertices lie inside the clip rectangle widened by CLIP_SLACK.
struct slack_box_t {
    float x0, x1, y0, y1;
    // Bitwise: a branch per compare mispredicts on many small faces.
    bool Inside(float x, float y) const { return (x >= x0) & (x <= x1) & (y >= y0) & (y <= y1); }
};

slack_box_t SlackBox()
{
    const raster_viewport_t& vp = raster_viewport;
    return {static_cast<float>(vp.clip_x0) - CLIP_SLACK, static_cast<float>(vp.clip_x1) + CLIP_SLACK,
            static_cast<float>(vp.clip_y0) - CLIP_SLACK, static_cast<float>(vp.clip_y1) + CLIP_SLACK};
}

// Top vertex: strictly below the running minimum, so the lowest index wins
// ties; `top` stays as given when no y lies below the limit.
int FindTop(const screen_vertex_t* pos, int n, int top)
{
    float min_y = FIND_FIRST_LIMIT;
    for (int k = 0; k < n; ++k) {
        const bool lower = pos[k].y < min_y;  // selected, not branched on
        min_y = lower ? pos[k].y : min_y;
        top = lower ? k : top;
    }
    return top;
}

// Copies the vertices into v from the top on; false when one is unusable
// (outside the clip slack for the fillers, not finite for the mask).
template <class C>
bool Rotate(const walk_input_t& in, int top, bool mask, vertex_t<C>* v)
{
    const slack_box_t box = SlackBox();
    int src = top;
    for (int k = 0; k < in.n; ++k) {
        v[k] = LoadInput<C>(in, src);
        const float x = v[k].a[0], y = v[k].y;
        const bool usable = mask ? std::isfinite(x) && std::isfinite(y) : box.Inside(x, y);
        if (!usable) {
            return false;
        }
        if (++src == in.n) {
            src = 0;
        }
    }
    return true;
}

template <class C>
void Walk(const walk_input_t& in, span_kernel_t filler)
{
    if (in.n > MAX_POLY_VERTS) {
        RasterError("Wrong number of vertexes in ZoDrawPoly!");
        return;
    }
    if (in.n < 3) {
        return;
    }
    const int top = FindTop(in.pos, in.n, -1);
    if (top < 0) {
        RasterError("strange error in ZoDrawPoly, find first");
        return;
    }
    vertex_t<C> v[MAX_POLY_VERTS];
    if (!Rotate<C>(in, top, false, v)) {
        return;
    }
    if (in.n == 3) {
        WalkTriangle<C>(v, filler);
    } else {
        WalkPolygon<C>(v, in.n, filler);
    }
}

// The lean mask drawer: the walk without attributes, vertices that are
// finite rather than inside the clip rectangle.
void WalkMask(int n, const screen_vertex_t* pos)
{
    if (n < 3 || n > MASK_MAX_VERTS) {
        return;
    }
    const walk_input_t in{n, pos, nullptr, nullptr, nullptr, nullptr, nullptr};
    vertex_t<CarryNone> v[MASK_MAX_VERTS];
    if (Rotate<CarryNone>(in, FindTop(pos, n, 0), true, v)) {
        if (n == 3) {
            WalkTriangle<CarryNone>(v, SpanMask);
        } else {
            WalkPolygon<CarryNone>(v, n, SpanMask);
        }
    }
}

// Each span kind with the walk of the attributes its filler reads.
constexpr edge_walks_t LeanWalks()
{
    using enum span_kind_t;
    edge_walks_t t{};
    auto set = [&t](span_kind_t kind, edge_walk_t walk) { t.fill[static_cast<int>(kind)] = walk; };
    set(Persp, Walk<CarryPersp>);
    for (span_kind_t k : {Tex, Blend, Add}) {
        set(k, Walk<CarryAffine>);
    }
    for (span_kind_t k : {MapAdd8, MapSub8, MapAdd32, MapSub32}) {
        set(k, Walk<CarryTwoMap>);
    }
    set(Shadowed, Walk<CarryShadowed>);
    set(TexNoZ, Walk<CarryNoZ>);
    set(Fog, Walk<CarryDepth>);
    set(Depth, Walk<CarryDepth>);
    t.mask = WalkMask;
    return t;
}

// Runs a drawer: the current walk of its span kind with the current path's kernel.
void Draw(span_kind_t kind, const walk_input_t& in) { edge_walks->fill[static_cast<int>(kind)](in, Kernel(kind)); }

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

void TwoMap(span_kind_t kind, uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv,
            const tex_pair_t* st, const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
            int32_t map_width, int32_t map_height, const void* map)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    SetMap(map, map_width, map_height);
    Draw(kind, {n, pos, uv, st, nullptr, depth, nullptr});
}

void Affine(span_kind_t kind, uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
            int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    Draw(kind, {n, pos, uv, nullptr, nullptr, depth, nullptr});
}

}  // namespace

constinit const edge_walks_t lean_walks = LeanWalks();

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

void ZoDrawPoly(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uvz, const float* w,
                int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    Draw(span_kind_t::Persp, {n, pos, uvz, nullptr, w, nullptr, nullptr});
}

void ZoDrawPolyTex(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                   int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(span_kind_t::Tex, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyBlend(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                     int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(span_kind_t::Blend, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyAdd(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const float* depth,
                   int32_t tex_width, int32_t tex_height, const uint32_t* tex)
{
    Affine(span_kind_t::Add, fb, n, pos, uv, depth, tex_width, tex_height, tex);
}

void ZoDrawPolyMapAdd8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                       const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                       int32_t map_width, int32_t map_height, const void* map)
{
    TwoMap(span_kind_t::MapAdd8, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width, map_height, map);
}

void ZoDrawPolyMapSub8(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                       const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                       int32_t map_width, int32_t map_height, const void* map)
{
    TwoMap(span_kind_t::MapSub8, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width, map_height, map);
}

void ZoDrawPolyMapAdd32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                        int32_t map_width, int32_t map_height, const void* map)
{
    TwoMap(span_kind_t::MapAdd32, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width, map_height, map);
}

void ZoDrawPolyMapSub32(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, int32_t tex_width, int32_t tex_height, const uint32_t* tex,
                        int32_t map_width, int32_t map_height, const void* map)
{
    TwoMap(span_kind_t::MapSub32, fb, n, pos, uv, st, depth, tex_width, tex_height, tex, map_width, map_height, map);
}

void ZoDrawPolyShadowed(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, const tex_pair_t* st,
                        const float* depth, const float* light, int32_t tex_width, int32_t tex_height,
                        const uint32_t* tex, int32_t map_width, int32_t map_height, const uint16_t* map)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(fb);
    SetTexture(tex, tex_width, tex_height);
    SetMap(map, map_width, map_height);
    Draw(span_kind_t::Shadowed, {n, pos, uv, st, nullptr, depth, light});
}

void ZoDrawPolyNoZ(uint32_t* fb, int n, const screen_vertex_t* pos, const tex_pair_t* uv, int32_t tex_width,
                   int32_t tex_height, const uint32_t* tex)
{
    Affine(span_kind_t::TexNoZ, fb, n, pos, uv, nullptr, tex_width, tex_height, tex);
}

void ZoDrawPolyFog(uint32_t* fb, int n, const screen_vertex_t* pos, const float* depth)
{
    Affine(span_kind_t::Fog, fb, n, pos, nullptr, depth, 0, 0, nullptr);
}

void ZoDrawPolyDepth(int n, const screen_vertex_t* pos, uint16_t* map, const float* depth)
{
    if (!ViewportAddressable()) {
        return;
    }
    Targets(nullptr);
    span_state.texture = map;
    Draw(span_kind_t::Depth, {n, pos, nullptr, nullptr, nullptr, depth, nullptr});
}

void ZoDrawPolyMask(int n, const screen_vertex_t* pos, uint32_t* image, int32_t image_width, int32_t image_height)
{
    if (!image || image_width <= 0 || image_height <= 0) {
        return;
    }
    mask_target = {image, image_width, image_height};
    edge_walks->mask(n, pos);
}

void SpanMask()
{
    constexpr uint32_t MARK = 0x80000000u;
    span_state_t& s = span_state;
    const mask_target_t m = mask_target;
    while (s.lines > 0) {
        const int32_t first = FloorInt(s.left_x);
        const int32_t final_col = FloorInt(s.right_x);
        if (first >= 0 && final_col < m.width && s.y >= 0 && s.y < m.height) {
            uint32_t* row = m.image + static_cast<intptr_t>(s.y) * m.width;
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
