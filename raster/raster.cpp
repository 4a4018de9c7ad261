// Rasteriser frame: viewport, z-buffer clear, error report, and the entry
// points with their projection, culling, near and screen clipping, and the
// glow-line wire mode. The drawers live in edgewalk.cpp, the span fillers in
// spans.cpp.
#include "raster/raster.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "raster/clip.h"
#include "raster/edgewalk.h"
#include "raster/quad.h"
#include "raster/spans.h"

// Takes faces in camera or screen space and turns them into clipped screen polygons for the
// drawers. The textured and fog paths check their targets and maps, then share DrawCameraFace:
// near test, facing test, near clip, projection, screen clip, and Scatter into the drawers'
// parallel arrays. Shadow casters, screen polygons and mask polygons run shorter versions of the
// same sequence, and wire faces go edge by edge through ZoGlowLine to ZoGlowPixel. All of it reads
// the global raster_viewport, so the viewport must be set before any face is drawn, and an
// off-screen pass must be ended before the main frame continues.
raster_viewport_t raster_viewport{};
uint16_t* raster_zbuffer = nullptr;
uint8_t* zs_mask = nullptr;

namespace {

using namespace clip;

// The single save slot of SaveViewport (focal is not saved).
raster_viewport_t saved_viewport{};

constexpr int32_t GLOW_MARGIN = 4;         // glow lines stay this far inside the clip rectangle
constexpr uint32_t GLOW_CENTRE = 128;      // added to each channel of a glow line's pixel
constexpr uint32_t GLOW_SIDE = 128 / 4;    // added to its four neighbours
constexpr float NEAR_DEPTH_FACTOR = 0.2f;  // 1 / NEAR_Z: default light depth of a corner

// Drawn only if D <= 0, D being minus the triple product a . (b x c); NaN culls.
bool FacesCamera(const camera_vertex_t* v)
{
    // Only the first three corners decide the facing, so a larger polygon must be flat and have no
    // degenerate start. With y up, a = (0,0,10), b = (1,0,10), c = (0,1,10) gives d = -10 and is
    // drawn; exchanging b and c gives +10 and is culled.
    const camera_vertex_t& a = v[0];
    const camera_vertex_t& b = v[1];
    const camera_vertex_t& c = v[2];
    const float d = c.x * (a.z * b.y - a.y * b.z) + c.y * (a.x * b.z - a.z * b.x) + c.z * (a.y * b.x - a.x * b.y);
    return d <= 0.0f;
}

// Truncation toward zero; NaN and out-of-range values give INT32_MIN.
int32_t TruncInt(float x)
{
    // The test is written so that NaN fails it too, and the upper bound is exclusive because 2^31
    // does not fit an int32. Without it the cast below would be undefined for such values.
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}

float ScreenX(float x, float z) { return x * raster_viewport.focal / z; }
// The minus is applied before the division. Under downward rounding, negating the quotient instead
// could give a different last bit from OverZ, which uses the same order.
float ScreenY(float y, float z) { return -(y * raster_viewport.focal) / z; }

// ScreenX, ScreenY, a / z and b / z of a camera-space vertex: the four
// divisions in one instruction, each lane the scalar division.
struct over_z_t {
    float x, y, a, b;
};
template <class V>
over_z_t OverZ(const V& c, float a, float b)
{
    const float f = raster_viewport.focal;
    // All four lanes share the divisor c.z, so this runs only on vertices that passed the near
    // test or came out of the near clip. Callers that need just three quotients pass 0 for b.
    const float4_t q = Quad(c.x * f, -(c.y * f), a, b) / Splat4(c.z);
    return {Lane<0>(q), Lane<1>(q), Lane<2>(q), Lane<3>(q)};
}

bool TextureFits(const void* pixels, int32_t width, int32_t height)
{
    // The sides must be known positive before TexReach is compared, and the product is 64-bit so
    // that large sides cannot overflow. A 256 x 256 texture has 65536 texels and reaches 2^(8+8) =
    // 65536, so it fits; a 1 x 1 texture reaches 2^(1+1) = 4 and is refused.
    return pixels && width > 0 && height > 0 && int64_t{width} * height >= TexReach(width, height);
}

bool MapFits(const void* pixels, int32_t width, int32_t height, int32_t reach)
{
    // Only the total count matters here, not the shape, because the addressing is fixed: a 64 x
    // 256 map has 16384 entries and satisfies MAP8_REACH.
    return pixels && width > 0 && height > 0 && int64_t{width} * height >= reach;
}

// Counts above MAX_POLY_VERTS are reported; fewer than 3 vertices draw nothing.
bool CountUsable(int n)
{
    if (n > MAX_POLY_VERTS) {
        RasterError("Wrong number of vertexes in ZoDrawPoly!");
        return false;
    }
    return n >= 3;
}

// ClipToViewport with the overflow of the work arrays reported.
template <int K>
ClipResult ClipReported(scr_vertex_k<K>*& poly, scr_vertex_k<K>*& spare, int& n, bool clip_all_sides)
{
    // poly, spare and n are references, so after the call the caller must take the polygon from
    // poly and n, not from the work buffer it first pointed poly at.
    const ClipResult result = ClipToViewport(poly, spare, n, clip_all_sides);
    if (result == ClipResult::Overflow) {
        RasterError("Wrong number of vertexes in ZoDrawPoly!");
    }
    return result;
}

// The drawers' parallel arrays, filled from clipped screen vertices.
struct drawer_input_t {
    // Only the first n entries of the arrays a path carries are ever written; the rest stay
    // uninitialised, so a drawer must not be given an array its path did not fill.
    screen_vertex_t pos[MAX_POLY_VERTS];
    tex_pair_t uv[MAX_POLY_VERTS];
    tex_pair_t st[MAX_POLY_VERTS];
    float depth[MAX_POLY_VERTS];
    float light[MAX_POLY_VERTS];
};

// Spreads attributes 0.. of each vertex over uv, st, depth, light in that
// order, as many as the path carries (uv_pairs pairs first, then depths).
template <int K>
void Scatter(const scr_vertex_k<K>* v, int n, int uv_pairs, drawer_input_t& out)
{
    for (int k = 0; k < n; ++k) {
        out.pos[k] = {v[k].x, v[k].y};
        // j is the index of the first attribute after the texture pairs. With K = 6 and two pairs,
        // uv takes 0 and 1, st takes 2 and 3, depth 4 and light 5; with K = 3 and one pair, depth
        // takes 2 and light is left alone.
        int j = 0;
        if (uv_pairs >= 1) {
            out.uv[k] = {v[k].a[0], v[k].a[1]};
            j = 2;
        }
        if (uv_pairs >= 2) {
            out.st[k] = {v[k].a[2], v[k].a[3]};
            j = 4;
        }
        // Paths without a depth, such as K = 2 with one pair or K = 0, stop here.
        if (j < K) {
            out.depth[k] = v[k].a[j];
        }
        if (j + 1 < K) {
            out.light[k] = v[k].a[j + 1];
        }
    }
}

// Face preparation shared by the camera-space entries: near test, culling,
// near clip, projection, screen clip. load(k, attrs) gives input vertex k's
// camera-space attributes, project(cam vertex) its screen vertex; draw(v, n)
// receives the clipped polygon.
template <int KN, int KS, class Load, class Project, class Draw>
void DrawCameraFace(int n, const camera_vertex_t* verts, Load load, Project project, Draw draw)
{
    if (!verts || !CountUsable(n)) {
        return;
    }
    // The count separates three cases: all corners in front of the near plane reject the face,
    // none skips the near clip, and a mixture needs it.
    int in_front = 0;
    for (int k = 0; k < n; ++k) {
        in_front += InFrontOfNear(verts[k].z) ? 1 : 0;
    }
    // Facing is tested on the caller's corners, before clipping can replace the first three.
    if (in_front == n || !FacesCamera(verts)) {
        return;
    }
    // KN attributes travel through the near clip and KS through the screen clip. They differ
    // because project computes depth from the clipped z, so corners created on the near plane get
    // a depth of their own.
    cam_vertex_k<KN> cam[MAX_POLY_VERTS];
    for (int k = 0; k < n; ++k) {
        cam[k].x = verts[k].x;
        cam[k].y = verts[k].y;
        cam[k].z = verts[k].z;
        load(k, cam[k].a);
    }
    const cam_vertex_k<KN>* face = cam;
    cam_vertex_k<KN> near_clipped[MAX_POLY_VERTS];
    if (in_front > 0) {
        n = ClipNear(cam, n, near_clipped);
        // A negative count signals that the clipped polygon did not fit the array. This can happen
        // at n = MAX_POLY_VERTS, which CountUsable accepts but which leaves no room for an added
        // corner.
        if (n < 0) {
            RasterError("Wrong number of vertexes in ZoDrawPoly!");
            return;
        }
        if (n < 3) {
            return;
        }
        face = near_clipped;
    }
    clip_work_t<KS> work;
    scr_vertex_k<KS>* poly = work.a;
    scr_vertex_k<KS>* spare = work.b;
    for (int k = 0; k < n; ++k) {
        poly[k] = project(face[k]);
    }
    if (ClipReported(poly, spare, n, false) == ClipResult::Draw) {
        draw(poly, n);
    }
}

// Texture pairs of input vertex k, zero when the caller passed none.
tex_pair_t PairAt(const tex_pair_t* uv, int k) { return uv ? uv[k] : tex_pair_t{0.0f, 0.0f}; }

// Tested separately by each filling branch of ZoDrawFace, so that the wire path still works
// without a depth buffer.
bool CanDepthTest(const uint32_t* fb) { return fb && raster_zbuffer && ViewportAddressable(); }

using AffineDrawer = void (*)(uint32_t*, int, const screen_vertex_t*, const tex_pair_t*, const float*, int32_t, int32_t,
                              const uint32_t*);
using TwoMapDrawer = void (*)(uint32_t*, int, const screen_vertex_t*, const tex_pair_t*, const tex_pair_t*,
                              const float*, int32_t, int32_t, const uint32_t*, int32_t, int32_t, const void*);

void AffinePath(AffineDrawer drawer, uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv,
                const uint32_t* tex, int32_t tw, int32_t th)
{
    if (!TextureFits(tex, tw, th)) {
        return;
    }
    DrawCameraFace<2, 3>(
        n, verts,
        [&](int k, attrs_t<2>& a) {
            const tex_pair_t p = PairAt(uv, k);
            a = {p.u, p.v};
        },
        [](const cam_vertex_k<2>& c) {
            const over_z_t o = OverZ(c, DEPTH_SCALE, 0.0f);
            // Texture coordinates are not divided by z, so they are interpolated straight across
            // the screen. The third attribute is 2^34 / z: at z = 1024 it is 2^24, whose top half
            // is 256 in the z-buffer.
            return scr_vertex_k<3>{o.x, o.y, {c.a[0] * UV_SCALE, c.a[1] * UV_SCALE, o.a}};
        },
        [&](const scr_vertex_k<3>* v, int m) {
            drawer_input_t d;
            Scatter(v, m, 1, d);
            drawer(fb, m, d.pos, d.uv, d.depth, tw, th, tex);
        });
}

void PerspectivePath(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const uint32_t* tex,
                     int32_t tw, int32_t th)
{
    if (!TextureFits(tex, tw, th)) {
        return;
    }
    DrawCameraFace<2, 3>(
        n, verts,
        [&](int k, attrs_t<2>& a) {
            const tex_pair_t p = PairAt(uv, k);
            a = {p.u, p.v};
        },
        [](const cam_vertex_k<2>& c) {
            const over_z_t o = OverZ(c, c.a[0], c.a[1]);
            // u/z, v/z and 1/z vary linearly over the screen image of a flat face, while u and v
            // do not, so the true coordinate is the quotient of two interpolated values. For u =
            // 32 and z = 8 the pair is 4 * 65536 and 0.125, which divide back to 32 * 65536. The
            // depth slot therefore holds 1/z here, without DEPTH_SCALE.
            return scr_vertex_k<3>{o.x, o.y, {o.a * UV_SCALE, o.b * UV_SCALE, 1.0f / c.z}};
        },
        [&](const scr_vertex_k<3>* v, int m) {
            drawer_input_t d;
            Scatter(v, m, 1, d);
            ZoDrawPoly(fb, m, d.pos, d.uv, d.depth, tw, th, tex);
        });
}

void FogPath(uint32_t* fb, int n, const camera_vertex_t* verts)
{
    // The near clipper carries a zero texture pair that nothing reads.
    DrawCameraFace<2, 1>(
        n, verts,
        [](int, attrs_t<2>& a) {
            a = {0.0f, 0.0f};
        },
        [](const cam_vertex_k<2>& c) {
            const over_z_t o = OverZ(c, DEPTH_SCALE, 0.0f);
            return scr_vertex_k<1>{o.x, o.y, {o.a}};
        },
        [&](const scr_vertex_k<1>* v, int m) {
            drawer_input_t d;
            Scatter(v, m, 0, d);
            ZoDrawPolyFog(fb, m, d.pos, d.depth);
        });
}

}  // namespace

// ---------------------------------------------------------------- viewport

void SetViewport(int32_t w, int32_t h)
{
    raster_viewport_t& vp = raster_viewport;
    vp.width = w;
    vp.height = h;
    vp.clip_x0 = (-w) / 2 - 1;
    vp.clip_x1 = w / 2 - 1;
    vp.clip_y0 = (-h) / 2;
    vp.clip_y1 = h / 2 - 1;
    // The product is widened before halving so that it cannot overflow. For 640 x 480 the centre
    // is 153600 + 320 = 153920, which puts screen position (-320, -240) at index 0.
    vp.centre = static_cast<int32_t>((int64_t{w} * h) / 2 + w / 2);
    // This overwrites any earlier focal scale, so SetFocal has to come after SetViewport. An odd
    // width is halved downward: 641 gives 320.
    vp.focal = static_cast<float>(w / 2);
}

void SetFocal(float f) { raster_viewport.focal = f; }

void SaveViewport()
{
    const float focal = saved_viewport.focal;
    // A second save before the restore replaces the first one.
    saved_viewport = raster_viewport;
    saved_viewport.focal = focal;
}

void RestoreViewport()
{
    // The live focal is carried over, so a SetFocal made between save and restore stays in effect.
    // Restoring before any save yields the slot's initial zeros, a viewport of size 0.
    const float focal = raster_viewport.focal;
    raster_viewport = saved_viewport;
    raster_viewport.focal = focal;
}

void SetOffscreenViewport(int32_t w, int32_t h)
{
    // Must come before the assignments below, or the slot would receive the off-screen values.
    SaveViewport();
    raster_viewport_t& vp = raster_viewport;
    vp.width = w;
    vp.height = h;
    vp.clip_x0 = 0;
    vp.clip_x1 = w - 1;
    vp.clip_y0 = 0;
    vp.clip_y1 = h - 1;
    vp.centre = 0;
}

void EndOffscreenViewport() { RestoreViewport(); }

void ZoClearZBuffer()
{
    const raster_viewport_t& vp = raster_viewport;
    if (!raster_zbuffer || vp.width <= 0 || vp.height <= 0) {
        return;
    }
    // The size follows the current viewport, so a call inside an off-screen pass clears only that
    // pass's width x height entries. The cast makes the multiplication size_t; 640 x 480 clears
    // 614400 bytes.
    std::memset(raster_zbuffer, 0, static_cast<size_t>(vp.width) * vp.height * sizeof(uint16_t));
}

void RasterError(std::string_view text)
{
    // A string_view need not end in a zero byte, so its length is passed as the print precision.
    std::printf("TRI-Exception: [%.*s]\a\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

// ------------------------------------------------------------ entry points

void ZoDrawFace(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const uint32_t* tex,
                int32_t tex_width, int32_t tex_height, uint32_t flags)
{
    // The order of the tests below is the precedence of the flags: fog returns before any other
    // bit is looked at and needs no texture.
    if (flags & FACE_FOG) {
        if (CanDepthTest(fb)) {
            FogPath(fb, n, verts);
        }
        return;
    }
    if ((flags & FACE_MIRROR) && !(flags & FACE_BLEND)) {
        return;
    }
    if (flags & (FACE_AFFINE | FACE_BLEND | FACE_ADD)) {
        // FACE_BLEND wins when FACE_ADD is set as well.
        const AffineDrawer drawer = (flags & FACE_BLEND) ? ZoDrawPolyBlend
                                    : (flags & FACE_ADD) ? ZoDrawPolyAdd
                                                         : ZoDrawPolyTex;
        if (CanDepthTest(fb)) {
            AffinePath(drawer, fb, n, verts, uv, tex, tex_width, tex_height);
        }
        // Drawn after the fill, so the glow is added on top of the texture. It does not depend on
        // the fill having happened: a refused texture or missing depth buffer still leaves the
        // edges.
        if (flags & FACE_WIRE) {
            ZoDrawWire(fb, n, verts);
        }
        return;
    }
    if (flags & FACE_WIRE) {
        ZoDrawWire(fb, n, verts);
        return;
    }
    if (CanDepthTest(fb)) {
        PerspectivePath(fb, n, verts, uv, tex, tex_width, tex_height);
    }
}

void ZoDrawFace2(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const tex_pair_t* uv2,
                 const uint32_t* tex, int32_t tex_width, int32_t tex_height, const void* map, int32_t map_width,
                 int32_t map_height, uint32_t flags)
{
    // The add with an 8-bit map is the default when none of the three map flags is set, and the
    // chain below lets FACE_MAPSUB win over the others.
    TwoMapDrawer drawer = ZoDrawPolyMapAdd8;
    bool eight_bit = true;
    if (flags & FACE_MAPSUB) {
        drawer = ZoDrawPolyMapSub8;
    } else if (flags & FACE_MAPADD32) {
        drawer = ZoDrawPolyMapAdd32;
        eight_bit = false;
    } else if (flags & FACE_MAPSUB32) {
        drawer = ZoDrawPolyMapSub32;
        eight_bit = false;
    }
    // eight_bit must agree with the chosen drawer: 8-bit maps need a fixed 16384 bytes, while
    // 32-bit maps are measured by their own sides like a texture.
    const bool map_ok =
        eight_bit ? MapFits(map, map_width, map_height, MAP8_REACH) : TextureFits(map, map_width, map_height);
    if (!CanDepthTest(fb) || !map_ok || !TextureFits(tex, tex_width, tex_height)) {
        return;
    }
    DrawCameraFace<4, 5>(
        n, verts,
        [&](int k, attrs_t<4>& a) {
            const tex_pair_t p = PairAt(uv, k);
            const tex_pair_t q = PairAt(uv2, k);
            a = {p.u, p.v, q.u, q.v};
        },
        [](const cam_vertex_k<4>& c) {
            const over_z_t o = OverZ(c, DEPTH_SCALE, 0.0f);
            return scr_vertex_k<5>{
                o.x, o.y, {c.a[0] * UV_SCALE, c.a[1] * UV_SCALE, c.a[2] * UV_SCALE, c.a[3] * UV_SCALE, o.a}};
        },
        [&](const scr_vertex_k<5>* v, int m) {
            drawer_input_t d;
            Scatter(v, m, 2, d);
            drawer(fb, m, d.pos, d.uv, d.st, d.depth, tex_width, tex_height, tex, map_width, map_height, map);
        });
}

void ZoDrawFaceShadowed(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const tex_pair_t* lm,
                        const uint32_t* tex, int32_t tex_width, int32_t tex_height, const uint16_t* depth_map,
                        int32_t map_width, int32_t map_height, const float* light_depth)
{
    // light_depth is read for every corner without a fallback, unlike uv and lm, which PairAt
    // replaces by zero pairs, so it has to be refused here when null.
    if (!CanDepthTest(fb) || !zs_mask || !light_depth || !MapFits(depth_map, map_width, map_height, DEPTH_MAP_REACH) ||
        !TextureFits(tex, tex_width, tex_height)) {
        return;
    }
    DrawCameraFace<5, 6>(
        n, verts,
        [&](int k, attrs_t<5>& a) {
            const tex_pair_t p = PairAt(uv, k);
            const tex_pair_t q = PairAt(lm, k);
            // The light depth rides along as a fifth camera attribute, so both clips treat it like
            // the texture pairs. It already carries the 2^34 scale and is passed on unscaled.
            a = {p.u, p.v, q.u, q.v, light_depth[k]};
        },
        [](const cam_vertex_k<5>& c) {
            const over_z_t o = OverZ(c, DEPTH_SCALE, 0.0f);
            return scr_vertex_k<6>{
                o.x, o.y, {c.a[0] * UV_SCALE, c.a[1] * UV_SCALE, c.a[2] * UV_SCALE, c.a[3] * UV_SCALE, o.a, c.a[4]}};
        },
        [&](const scr_vertex_k<6>* v, int m) {
            drawer_input_t d;
            Scatter(v, m, 2, d);
            ZoDrawPolyShadowed(fb, m, d.pos, d.uv, d.st, d.depth, d.light, tex_width, tex_height, tex, map_width,
                               map_height, depth_map);
        });
}

void ZoDrawShadowDepth(uint16_t* depth_map, int n, const camera_vertex_t* verts, screen_vertex_t* out_screen,
                       float* out_depth)
{
    if (!verts || !out_screen || !out_depth || n <= 0) {
        return;
    }
    // Defaults are written before any rejection, so the caller can read all n entries whatever
    // happens to the face. The depth default equals 2^34 / NEAR_Z.
    for (int k = 0; k < n; ++k) {
        out_screen[k] = {0.0f, 0.0f};
        out_depth[k] = DEPTH_SCALE * NEAR_DEPTH_FACTOR;
    }
    if (!CountUsable(n)) {
        return;
    }
    // There is no near clip here: a single corner in front of the plane drops the face, and every
    // corner keeps its default.
    for (int k = 0; k < n; ++k) {
        if (InFrontOfNear(verts[k].z)) {
            return;
        }
    }
    clip_work_t<1> work;
    scr_vertex_k<1>* poly = work.a;
    scr_vertex_k<1>* spare = work.b;
    for (int k = 0; k < n; ++k) {
        const camera_vertex_t& c = verts[k];
        const over_z_t o = OverZ(c, DEPTH_SCALE, 0.0f);
        // The map gets the depth of a point 16 units farther away than the corner returned below.
        // At z = 1008 the map value is 2^34 / 1024 = 16777216 while out_depth is about 17043521;
        // larger is nearer, so the caster does not shadow itself.
        poly[k] = {o.x, o.y, {DEPTH_SCALE / (c.z + SHADOW_BIAS)}};
        out_screen[k] = {o.x, o.y};
        out_depth[k] = o.a;
    }
    // Tested after the corners are stored, so a culled face or a null map still returns projected
    // positions and depths.
    if (!depth_map || !ViewportAddressable() || !FacesCamera(verts)) {
        return;
    }
    if (ClipReported(poly, spare, n, false) == ClipResult::Draw) {
        drawer_input_t d;
        Scatter(poly, n, 0, d);
        ZoDrawPolyDepth(n, d.pos, depth_map, d.depth);
    }
}

void ZoDrawScreenPoly(uint32_t* fb, int n, const screen_vertex_t* pts, const tex_pair_t* uv, const uint32_t* tex,
                      int32_t tex_width, int32_t tex_height)
{
    // No facing test follows, since the points are already on the screen and carry no z.
    if (!pts || !CountUsable(n) || !fb || !ViewportAddressable() || !TextureFits(tex, tex_width, tex_height)) {
        return;
    }
    clip_work_t<2> work;
    scr_vertex_k<2>* poly = work.a;
    scr_vertex_k<2>* spare = work.b;
    for (int k = 0; k < n; ++k) {
        const tex_pair_t p = PairAt(uv, k);
        poly[k] = {pts[k].x, pts[k].y, {p.u * UV_SCALE, p.v * UV_SCALE}};
    }
    if (ClipReported(poly, spare, n, false) == ClipResult::Draw) {
        drawer_input_t d;
        Scatter(poly, n, 1, d);
        ZoDrawPolyNoZ(fb, n, d.pos, d.uv, tex_width, tex_height, tex);
    }
}

int ZoDrawMaskPoly(int n, const screen_vertex_t* pts, uint32_t* image, int32_t image_width, int32_t image_height,
                   int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!pts || n < 3 || n > MAX_POLY_VERTS) {
        return 0;
    }
    raster_viewport_t& vp = raster_viewport;
    // The bounds are kept in a local copy rather than by SaveViewport, so this can run inside an
    // off-screen pass without losing the slot.
    const raster_viewport_t kept = vp;
    vp.clip_x0 = x0;
    // The window's far sides are exclusive but the clip bounds are inclusive: x1 = 100 makes 99
    // the last column.
    vp.clip_x1 = x1 - 1;
    vp.clip_y0 = y0;
    vp.clip_y1 = y1 - 1;
    clip_work_t<0> work;
    scr_vertex_k<0>* poly = work.a;
    scr_vertex_k<0>* spare = work.b;
    for (int k = 0; k < n; ++k) {
        poly[k] = {pts[k].x, pts[k].y, {}};
    }
    const ClipResult result = ClipReported(poly, spare, n, true);
    // Restored before the result is examined, so every return path and the drawer itself see the
    // caller's bounds.
    vp.clip_x0 = kept.clip_x0;
    vp.clip_x1 = kept.clip_x1;
    vp.clip_y0 = kept.clip_y0;
    vp.clip_y1 = kept.clip_y1;
    if (result == ClipResult::AllBeyondOneSide) {
        return 0;
    }
    if (result == ClipResult::Draw) {
        drawer_input_t d;
        Scatter(poly, n, 0, d);
        ZoDrawPolyMask(n, d.pos, image, image_width, image_height);
    }
    return 1;
}

// ------------------------------------------------------------------- wire

void ZoDrawWire(uint32_t* fb, int n, const camera_vertex_t* verts)
{
    // Set before the checks because ZoGlowPixel draws into this frame. A null fb thus also stops
    // later direct ZoGlowLine calls from drawing.
    raster_frame = fb;
    if (!fb || !verts || n < 3) {
        return;
    }
    // Edges are not near-clipped; one corner in front of the plane drops the whole outline.
    for (int k = 0; k < n; ++k) {
        if (InFrontOfNear(verts[k].z)) {
            return;
        }
    }
    if (!FacesCamera(verts)) {
        return;
    }
    auto screen = [&](int k, int32_t& x, int32_t& y) {
        x = TruncInt(ScreenX(verts[k].x, verts[k].z));
        y = TruncInt(ScreenY(verts[k].y, verts[k].z));
    };
    for (int k = 0; k < n; ++k) {
        int32_t xa, ya, xb, yb;
        screen(k, xa, ya);
        // The modulo closes the outline: for n = 3 the edges are 0-1, 1-2 and 2-0. Each corner
        // belongs to two edges, so its pixel receives the centre amount twice and saturates.
        screen((k + 1) % n, xb, yb);
        ZoGlowLine(xa, ya, xb, yb);
    }
}

void ZoGlowLine(int32_t ix0, int32_t iy0, int32_t ix1, int32_t iy1)
{
    // 64-bit coordinates and 128-bit products: truncated screen positions
    // span the whole int32 range.
    int64_t x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
    const raster_viewport_t& vp = raster_viewport;
    auto lerp = [](int64_t a, int64_t d_num, int64_t d_a, int64_t den) {
        // Multiplying before dividing keeps the precision, and the quotient truncates toward zero.
        // den is never 0, because each call is made only when the two ends lie on different sides
        // of, or one of them on, the bound.
        return a + static_cast<int64_t>(static_cast<__int128>(d_num) * d_a / den);
    };
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t left = int64_t{vp.clip_x0} + GLOW_MARGIN;
    const int64_t right = int64_t{vp.clip_x1} - GLOW_MARGIN;
    // left > right happens when the clip rectangle is too narrow to hold both margins.
    if (x1 < left || x0 > right || left > right) {
        return;
    }
    // For a 640-wide centred viewport left is -321 + 4 = -317. A line from (-417, 0) to (83, 50)
    // then starts at y = 0 + 100 * 50 / 500 = 10.
    if (x0 < left) {
        y0 = lerp(y0, left - x0, y1 - y0, x1 - x0);
        x0 = left;
    }
    if (x1 > right) {
        y1 = lerp(y1, right - x1, y1 - y0, x1 - x0);
        x1 = right;
    }
    // The vertical clip below assumes y0 <= y1. Exchanging the ends is harmless because a glow
    // line has no direction.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t top = int64_t{vp.clip_y0} + GLOW_MARGIN;
    const int64_t bottom = int64_t{vp.clip_y1} - GLOW_MARGIN;
    if (y1 < top || y0 > bottom || top > bottom) {
        return;
    }
    if (y0 < top) {
        x0 = lerp(x0, top - y0, x1 - x0, y1 - y0);
        y0 = top;
    }
    if (y1 > bottom) {
        x1 = lerp(x1, bottom - y1, x1 - x0, y1 - y0);
        y1 = bottom;
    }
    // Moves from the centred origin of SetViewport to columns and rows counted from the top left:
    // with width 640, x = -317 becomes column 3.
    x0 += vp.width / 2;
    x1 += vp.width / 2;
    y0 += vp.height / 2;
    y1 += vp.height / 2;

    auto plot = [](int64_t x, int64_t y) {
        if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
            ZoGlowPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    };
    const int64_t adx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int64_t ady = y1 > y0 ? y1 - y0 : y0 - y1;
    // Steps along the longer axis so that the line has no gaps. Equal lengths, including a single
    // point, take the other branch, which plots a point once.
    if (adx < ady) {
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dy = y1 - y0;
        const int64_t sx = x1 >= x0 ? 1 : -1;
        int64_t e = 2 * adx - dy;
        int64_t x = x0;
        plot(x0, y0);
        for (int64_t y = y0 + 1; y <= y1; ++y) {
            if (e < 0) {
                e += 2 * adx;
            } else {
                e += 2 * (adx - dy);
                x += sx;
            }
            plot(x, y);
        }
    } else {
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dx = x1 - x0;
        const int64_t sy = y1 >= y0 ? 1 : -1;
        // Integer midpoint stepping: the sign of e tells whether y moves with this column. From
        // (0, 0) to (4, 2), e starts at 0 and the rows plotted are 0, 1, 1, 2, 2.
        int64_t e = 2 * ady - dx;
        int64_t y = y0;
        plot(x0, y0);
        for (int64_t x = x0 + 1; x <= x1; ++x) {
            if (e < 0) {
                e += 2 * ady;
            } else {
                e += 2 * (ady - dx);
                y += sy;
            }
            plot(x, y);
        }
    }
}

void ZoGlowPixel(int32_t x, int32_t y)
{
    const raster_viewport_t& vp = raster_viewport;
    uint32_t* const frame = raster_frame;
    // The x bound keeps the neighbours inside the frame's rows.
    if (!frame || !(y > 1 && y < vp.height - 1) || !(x > 0 && x < vp.width - 1)) {
        return;
    }
    auto add = [](uint32_t& px, uint32_t amount) {
        // Starting from 0 and rebuilding only three channels is what clears the top byte. Adding
        // 32 to 0x00F01020 gives 0x00FF3040, the first channel being capped instead of carrying
        // into the next byte.
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = std::min<uint32_t>(((px >> shift) & 0xFFu) + amount, 0xFFu);
            out |= c << shift;
        }
        px = out;
    };
    // Counted from the top-left pixel, so vp.centre is not added; the multiplication is done at
    // pointer width.
    const intptr_t p = static_cast<intptr_t>(y) * vp.width + x;
    // Neighbouring pixels of a line overlap: on a black frame an inner pixel of a horizontal line
    // ends at 128 + 32 + 32 = 192 per channel.
    add(frame[p], GLOW_CENTRE);
    add(frame[p - 1], GLOW_SIDE);
    add(frame[p + 1], GLOW_SIDE);
    add(frame[p - vp.width], GLOW_SIDE);
    add(frame[p + vp.width], GLOW_SIDE);
}
