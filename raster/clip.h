// Clippers of the rasteriser, shared by its entry points: the near-plane
// clipper in camera space and the four screen clippers, one instantiation
// per attribute set (K floats carried per vertex and interpolated linearly).
// Work arrays hold MAX_POLY_VERTS vertices; a result that would not fit is
// reported as -1 (the entry points then report and draw nothing).
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

namespace clip {

template <int K>
using attrs_t = std::array<float, K>;

// A vertex in camera space with K attributes, as the near clipper carries it.
template <int K>
struct cam_vertex_k {
    float x, y, z;
    attrs_t<K> a;
};

// A vertex in screen coordinates with K attributes, as the screen clippers carry it.
template <int K>
struct scr_vertex_k {
    float x, y;
    attrs_t<K> a;
};

// Two work arrays for the clippers; passes swap them instead of copying.
template <int K>
struct clip_work_t {
    scr_vertex_k<K> a[MAX_POLY_VERTS];
    scr_vertex_k<K> b[MAX_POLY_VERTS];
};

// In front of the near plane, compared on the bit pattern as a signed
// integer so that negative z (and negative NaN) count as in front.
inline bool InFrontOfNear(float z) { return std::bit_cast<int32_t>(z) < std::bit_cast<int32_t>(NEAR_Z); }

// One Sutherland-Hodgman pass against the near plane (inside: z >= NEAR_Z).
// Crossings are computed from the outside vertex. Returns the new count, or
// -1 when the result would not fit the work array.
template <int K>
int ClipNear(const cam_vertex_k<K>* in, int n, cam_vertex_k<K>* out)
{
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const cam_vertex_k<K>& p = in[k];
        const cam_vertex_k<K>& q = in[(k + 1) % n];
        const bool p_in = !InFrontOfNear(p.z);
        const bool q_in = !InFrontOfNear(q.z);
        const int emit = (p_in ? 1 : 0) + (p_in != q_in ? 1 : 0);
        if (m + emit > MAX_POLY_VERTS) {
            return -1;
        }
        if (p_in) {
            out[m++] = p;
        }
        if (p_in != q_in) {
            const cam_vertex_k<K>& o = p_in ? q : p;
            const cam_vertex_k<K>& i = p_in ? p : q;
            const float t = (NEAR_Z - o.z) / (i.z - o.z);
            cam_vertex_k<K>& c = out[m++];
            c.x = o.x + (i.x - o.x) * t;
            c.y = o.y + (i.y - o.y) * t;
            c.z = NEAR_Z;
            for (int j = 0; j < K; ++j) {
                c.a[j] = o.a[j] + (i.a[j] - o.a[j]) * t;
            }
        }
    }
    return m;
}

enum class Side { Left, Right, Top, Bottom };

template <Side S, int K>
bool InsideSide(const scr_vertex_k<K>& v, float bound)
{
    if constexpr (S == Side::Left) {
        return v.x >= bound;
    } else if constexpr (S == Side::Right) {
        return v.x <= bound;
    } else if constexpr (S == Side::Top) {
        return v.y >= bound;
    } else {
        return v.y <= bound;
    }
}

// One screen clipper pass; the crossing takes the bound as its clipped
// coordinate and interpolates the other one and every attribute by the
// fraction of the clipped coordinate. Returns the count, or -1 on overflow.
template <Side S, int K>
int ClipSide(const scr_vertex_k<K>* in, int n, scr_vertex_k<K>* out, float bound)
{
    constexpr bool kClipsX = S == Side::Left || S == Side::Right;
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const scr_vertex_k<K>& p = in[k];
        const scr_vertex_k<K>& q = in[(k + 1) % n];
        const bool p_in = InsideSide<S>(p, bound);
        const bool q_in = InsideSide<S>(q, bound);
        const int emit = (p_in ? 1 : 0) + (p_in != q_in ? 1 : 0);
        if (m + emit > MAX_POLY_VERTS) {
            return -1;
        }
        if (p_in) {
            out[m++] = p;
        }
        if (p_in != q_in) {
            const scr_vertex_k<K>& o = p_in ? q : p;
            const scr_vertex_k<K>& i = p_in ? p : q;
            scr_vertex_k<K>& c = out[m++];
            float t;
            if constexpr (kClipsX) {
                t = (bound - o.x) / (i.x - o.x);
                c.x = bound;
                c.y = o.y + (i.y - o.y) * t;
            } else {
                t = (bound - o.y) / (i.y - o.y);
                c.y = bound;
                c.x = o.x + (i.x - o.x) * t;
            }
            for (int j = 0; j < K; ++j) {
                c.a[j] = o.a[j] + (i.a[j] - o.a[j]) * t;
            }
        }
    }
    return m;
}

// Outcome of ClipToViewport: Draw the (possibly clipped) polygon; Nothing
// (fewer than 3 vertices remain); every vertex beyond one side; Overflow (the
// work array would overflow).
enum class ClipResult { Draw, Nothing, AllBeyondOneSide, Overflow };

// Counts the vertices against the clip rectangle and clips the sides that
// need it (all four when clip_all_sides), in the order left, right, top,
// bottom, swapping poly and spare after every pass. Counts are taken once.
template <int K>
ClipResult ClipToViewport(scr_vertex_k<K>*& poly, scr_vertex_k<K>*& spare, int& n, bool clip_all_sides)
{
    const raster_viewport_t& vp = raster_viewport;
    const float x0 = static_cast<float>(vp.clip_x0);
    const float x1 = static_cast<float>(vp.clip_x1);
    const float y0 = static_cast<float>(vp.clip_y0);
    const float y1 = static_cast<float>(vp.clip_y1);
    int inside = 0, left = 0, right = 0, top = 0, bottom = 0;
    for (int k = 0; k < n; ++k) {
        const float x = poly[k].x;
        const float y = poly[k].y;
        inside += (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? 1 : 0;
        left += x < x0 ? 1 : 0;
        right += x > x1 ? 1 : 0;
        top += y < y0 ? 1 : 0;
        bottom += y > y1 ? 1 : 0;
    }
    if (inside == n) {
        return ClipResult::Draw;
    }
    if (left == n || right == n || top == n || bottom == n) {
        return ClipResult::AllBeyondOneSide;
    }
    auto pass = [&](auto clipper, int count, float bound) {
        if (n < 0 || !(clip_all_sides || count > 0)) {
            return;
        }
        n = clipper(poly, n, spare, bound);
        std::swap(poly, spare);
    };
    pass(ClipSide<Side::Left, K>, left, x0);
    pass(ClipSide<Side::Right, K>, right, x1);
    pass(ClipSide<Side::Top, K>, top, y0);
    pass(ClipSide<Side::Bottom, K>, bottom, y1);
    if (n < 0) {
        return ClipResult::Overflow;
    }
    return n >= 3 ? ClipResult::Draw : ClipResult::Nothing;
}

}  // namespace clip
