// Every code path draws the same bytes as the old one: spans of every length
// through each filler, and random faces of every drawer, from single pixels
// to faces crossing the near plane and the screen edges, compared byte for
// byte (frame, z-buffer, light depth map, mask image).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "raster/edgewalk.h"
#include "raster/legacy/legacy.h"
#include "raster/spans.h"
#include "raster_fixture.h"

namespace {

// Index of the first differing element, or -1.
template <class T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    // The vectors must have the same length, since only the size of the first bounds the loop.
    // That holds here because both are copies of the same starting buffers.
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) {
            return static_cast<long>(k);
        }
    }
    return -1;
}

// Everything a drawer reads (inputs) and writes (outputs).
struct world_t {
    // Holds tw * th texels. A side that is not a power of two is passed on as it is, and TexShift
    // then has the drawer read only a 2-texel side of it.
    std::vector<uint32_t> tex;
    int32_t tw = 0, th = 0;
    std::vector<uint32_t> map32;
    int32_t mw = 0, mh = 0;
    // This and the next two arrays have a fixed size, the furthest a filler can reach, because
    // their layout does not depend on a size chosen at random.
    std::vector<uint8_t> map8 = std::vector<uint8_t>(MAP8_REACH);
    std::vector<uint16_t> light_map = std::vector<uint16_t>(DEPTH_MAP_REACH);
    std::vector<uint8_t> spot = std::vector<uint8_t>(DEPTH_MAP_REACH);
};

// Copied afresh for each path and compared afterwards. Anything a drawer writes has to be in here,
// or a difference between paths would go unnoticed.
struct outputs_t {
    std::vector<uint32_t> frame;
    std::vector<uint16_t> zbuf;
    std::vector<uint16_t> depth_target;  // ZoDrawShadowDepth's map
    std::vector<uint32_t> image;         // ZoDrawMaskPoly's image
    bool operator==(const outputs_t&) const = default;
};

int32_t Side(std::mt19937& rng)
{
    static const int32_t kSides[] = {4, 8, 16, 32, 64, 128, 256, 512, 100};
    // Eight powers of two and 100, which takes the TexShift fallback to a side of 2.
    return kSides[rng() % (sizeof kSides / sizeof kSides[0])];
}

world_t MakeWorld(std::mt19937& rng)
{
    world_t w;
    w.tw = Side(rng);
    w.th = Side(rng);
    w.tex.resize(static_cast<size_t>(w.tw) * w.th);
    for (uint32_t& t : w.tex) {
        t = rng();
    }
    w.mw = Side(rng);
    w.mh = Side(rng);
    w.map32.resize(static_cast<size_t>(w.mw) * w.mh);
    for (uint32_t& t : w.map32) {
        t = rng();
    }
    for (uint8_t& b : w.map8) {
        b = static_cast<uint8_t>(rng());
    }
    // Light depths near the receivers' (2^34 / z >> 16 for z of 10 .. 500),
    // so both sides of the shadow test occur.
    for (uint16_t& d : w.light_map) {
        d = static_cast<uint16_t>(rng() % 30000);
    }
    for (uint8_t& b : w.spot) {
        // At least a quarter of the spot bytes are 0, so runs with and without light both occur.
        b = (rng() & 3) ? static_cast<uint8_t>(rng()) : 0;
    }
    return w;
}

outputs_t MakeOutputs(std::mt19937& rng, size_t pixels, size_t image_pixels)
{
    outputs_t o;
    o.frame.resize(pixels);
    o.zbuf.resize(pixels);
    o.depth_target.resize(pixels);
    o.image.resize(image_pixels);
    for (uint32_t& p : o.frame) {
        p = rng();
    }
    // Depth entries in the range faces at z = 5 .. 500 give, some far, some near.
    for (uint16_t& z : o.zbuf) {
        // Half of the entries are 0, the farthest depth, so that faces get drawn at all; the rest
        // are 500 to 40499. A face at z = 10 has depth 26214 and so passes at some pixels and
        // fails at others.
        z = (rng() & 1) ? 0 : static_cast<uint16_t>(500 + rng() % 40000);
    }
    for (uint16_t& z : o.depth_target) {
        z = static_cast<uint16_t>(rng() % 40000);
    }
    for (uint32_t& p : o.image) {
        // Half of the pixels lose their top bit, and the others keep a random one. About a quarter
        // therefore start out as already marked, which the mask drawer must skip.
        p = rng() & ((rng() & 1) ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    }
    return o;
}

class PathTest : public RasterTest {
protected:
    void TearDown() override
    {
        // The path is global state. Without this the last path tried would stay in force for later
        // tests, and those that expect the best path on entry would fail.
        SetRasterPath(BestRasterPath());
        // The mask pointer refers to a world that lived inside the test body and is gone by now.
        zs_mask = nullptr;
        RasterTest::TearDown();
    }
};

// -------------------------------------------------------- spans directly

// A random span_state for `kind` with a first scanline of `length` columns.
void RandomSpan(std::mt19937& rng, int length, bool persp)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Gives a value spread evenly between -range and range.
    auto big = [&](float range) { return (unit(rng) * 2.0f - 1.0f) * range; };
    span_state_t& s = span_state;
    // Columns -100 .. 99 and rows -60 .. 59 of a 200 x 120 viewport: some
    // runs are cut at the left edge, some rows lie outside.
    const float x0 = static_cast<float>(static_cast<int>(rng() % 140) - 120) + unit(rng);
    // The 1 is already included, as a span starts in the column after its left edge: an edge at
    // 10.3 gives 11.3 and a first column of 11. For a length of 5 the right end is then 15.3 plus
    // a fraction, so the run has 5 columns or one more.
    s.left_x = x0 + 1.0f;
    s.right_x = x0 + static_cast<float>(length) + unit(rng) * 0.999f;
    s.left_dx = big(3.0f);
    // The two edges drift apart or together by at most 1 pixel per scanline, so a short run with
    // many lines can also narrow to nothing.
    s.right_dx = s.left_dx + big(1.0f);
    s.y = static_cast<int32_t>(rng() % 124) - 62;
    // Mostly a few scanlines, sometimes more than the fillers set up at once.
    s.lines = 1 + static_cast<int32_t>((rng() & 3) == 0 ? rng() % 20 : rng() % 3);
    s.u = big(3e6f);
    s.v = big(3e6f);
    s.du_dy = big(2e5f);
    s.dv_dy = big(2e5f);
    s.du_dx = big(2e5f);
    s.dv_dx = big(2e5f);
    // Any 32-bit value is allowed for the texture steps, so sums along a row wrap around and each
    // path has to wrap in the same way.
    s.du_step = static_cast<int32_t>(rng());
    s.dv_step = static_cast<int32_t>(rng());
    // The start is limited so that depth cannot overflow: 0x60000000 plus 20 lines of 0x200000 and
    // about 100 columns of 0x100000 is roughly 1.76e9, below 2^31.
    s.z = static_cast<int32_t>(rng() % 0x60000000u);
    s.dz_dy = static_cast<int32_t>(rng() % 0x400000u) - 0x200000;
    s.dz_step = static_cast<int32_t>(rng() % 0x200000u) - 0x100000;
    s.s = big(3e6f);
    s.t = big(3e6f);
    s.ds_dy = big(2e5f);
    s.dt_dy = big(2e5f);
    s.ds_step = static_cast<int32_t>(rng());
    s.dt_step = static_cast<int32_t>(rng());
    s.ld = static_cast<int32_t>(rng() % 0x40000000u);
    s.ld_dy = static_cast<int32_t>(rng() % 0x400000u) - 0x200000;
    s.ld_step = static_cast<int32_t>(rng() % 0x200000u) - 0x100000;
    // Replaces the texture values set above, because the perspective filler interpolates them
    // divided by z. The factor 65536 puts them in 16.16 fixed point, and multiplying by w is the
    // division.
    if (persp) {
        // u/z, v/z and 1/z of a surface at z = 10 .. 400.
        s.w = 1.0f / (10.0f + unit(rng) * 390.0f);
        s.dw_dx = s.w * big(0.01f);
        s.dw_dy = s.w * big(0.01f);
        s.u = big(5000.0f) * 65536.0f * s.w;
        s.v = big(5000.0f) * 65536.0f * s.w;
        s.du_dx = big(8.0f) * 65536.0f * s.w;
        s.dv_dx = big(8.0f) * 65536.0f * s.w;
        s.du_dy = big(8.0f) * 65536.0f * s.w;
        s.dv_dy = big(8.0f) * 65536.0f * s.w;
        // Depth is 2^34 / z, which is w times DEPTH_SCALE, so its step has to follow from dw_dx
        // and cannot be random as in the other fillers. For z = 100 and a relative step of 0.01 it
        // is about 1717987.
        s.dz_step = FloorInt(s.dw_dx * DEPTH_SCALE);
    }
}

TEST_F(PathTest, SpansOfEveryLengthThroughEveryFiller)
{
    // The edge values each filler hands back to the walk, beside x and y.
    enum : unsigned { UV = 1, ST = 2, Z = 4, LD = 8, W = 16 };
    const struct {
        const char* name;
        void (*filler)();
        bool persp;
        // Bit set of the values that must match after the filler returns. Fields outside it are
        // not compared, so a filler that starts to carry another value needs its bit added.
        unsigned carried;
    } kinds[] = {
        {"tex", SpanTex, false, UV | Z},
        {"blend", SpanBlend, false, UV | Z},
        {"add", SpanAdd, false, UV | Z},
        {"map add 8", SpanMapAdd8, false, UV | ST | Z},
        {"map sub 8", SpanMapSub8, false, UV | ST | Z},
        {"map add 32", SpanMapAdd32, false, UV | ST | Z},
        {"map sub 32", SpanMapSub32, false, UV | ST | Z},
        {"shadowed", SpanShadowed, false, UV | ST | Z | LD},
        {"tex no z", SpanTexNoZ, false, UV},
        {"fog", SpanFog, false, Z},
        {"depth", SpanDepth, false, Z},
        {"persp", SpanPersp, true, UV | W},
    };
    // The first entry is the legacy path, and its output is the reference for the others.
    const std::vector<draw_path_t> paths = SupportedDrawPaths();
    SetViewport(200, 120);
    const size_t pixels = 200 * 120;
    // A fixed seed makes a failure repeatable; the message then names the filler, length, trial
    // and path.
    std::mt19937 rng(1234);
    for (const auto& kind : kinds) {
        const world_t w = MakeWorld(rng);
        const outputs_t start = MakeOutputs(rng, pixels, 0);
        const bool eight = kind.filler == SpanMapAdd8 || kind.filler == SpanMapSub8;
        for (int length = 1; length <= 80; ++length) {
            for (int trial = 0; trial < 4; ++trial) {
                RandomSpan(rng, length, kind.persp);
                // The filler advances the global span_state as it works, so the starting values
                // are kept aside and put back before each path.
                const span_state_t state = span_state;
                outputs_t first;
                span_state_t first_after{};
                for (draw_path_t path : paths) {
                    ASSERT_TRUE(SetDrawPath(path));
                    // Each path starts from identical buffers. Drawing into the buffers left by
                    // the previous path would change the outcome of the depth test and the colours
                    // that blending reads.
                    outputs_t o = start;
                    raster_frame = o.frame.data();
                    raster_zbuffer = o.zbuf.data();
                    // The cast is needed because the global is a pointer to non-const, while the
                    // world is shared unchanged by all paths.
                    zs_mask = const_cast<uint8_t*>(w.spot.data());
                    span_state = state;
                    // The depth filler writes its map through the texture pointer. It therefore
                    // has to point into this path's own outputs, where the comparison below can
                    // see the result.
                    span_state.texture = kind.filler == SpanDepth ? static_cast<const void*>(o.depth_target.data())
                                                                  : static_cast<const void*>(w.tex.data());
                    // Rows take their shift from the height and columns from the width; exchanging
                    // them would go unseen with square textures only.
                    span_state.tex_row_shift = TexShift(static_cast<uint32_t>(w.th));
                    span_state.tex_col_shift = TexShift(static_cast<uint32_t>(w.tw));
                    span_state.map = kind.filler == SpanShadowed ? static_cast<const void*>(w.light_map.data())
                                     : eight                     ? static_cast<const void*>(w.map8.data())
                                                                 : static_cast<const void*>(w.map32.data());
                    span_state.map_row_shift = TexShift(static_cast<uint32_t>(w.mh));
                    span_state.map_col_shift = TexShift(static_cast<uint32_t>(w.mw));
                    kind.filler();
                    // Nothing to compare with yet: the pixels and the advanced edge state become
                    // the reference.
                    if (path == paths.front()) {
                        first = o;
                        first_after = span_state;
                        continue;
                    }
                    const std::string what = std::string(kind.name) + " length " + std::to_string(length) + " trial " +
                                             std::to_string(trial) + " on " + DrawPathName(path);
                    ASSERT_EQ(FirstDifference(o.frame, first.frame), -1) << what;
                    ASSERT_EQ(FirstDifference(o.zbuf, first.zbuf), -1) << what;
                    ASSERT_EQ(FirstDifference(o.depth_target, first.depth_target), -1) << what;
                    // The walk goes on from the edge values the filler leaves.
                    ASSERT_EQ(span_state.y, first_after.y) << what;
                    ASSERT_EQ(span_state.lines, first_after.lines) << what;
                    const span_state_t& a = span_state;
                    const span_state_t& b = first_after;
                    // The first member holds the bits of `carried` for which a pair is compared.
                    // All bits set means every filler, as each must advance both edges.
                    const struct {
                        unsigned when;
                        float x, y;
                    } edge[] = {{~0u, a.left_x, b.left_x},
                                {~0u, a.right_x, b.right_x},
                                {UV, a.u, b.u},
                                {UV, a.v, b.v},
                                {ST, a.s, b.s},
                                {ST, a.t, b.t},
                                {W, a.w, b.w}};
                    for (const auto& e : edge) {
                        if (kind.carried & e.when) {
                            // Compares bits rather than values, so 0 and -0 count as different and
                            // two identical NaNs as equal. A rounding difference in the last bit
                            // would otherwise grow over the following scanlines.
                            ASSERT_EQ(std::bit_cast<uint32_t>(e.x), std::bit_cast<uint32_t>(e.y)) << what;
                        }
                    }
                    if (kind.carried & Z) {
                        ASSERT_EQ(a.z, b.z) << what;
                    }
                    if (kind.carried & LD) {
                        ASSERT_EQ(a.ld, b.ld) << what;
                    }
                }
            }
        }
    }
}

// ------------------------------------------------------ faces, end to end

enum class Drawer {
    Persp,
    Tex,
    Blend,
    Add,
    Fog,
    MapAdd8,
    MapSub8,
    MapAdd32,
    MapSub32,
    Shadowed,
    ShadowDepth,
    ScreenPoly,
    Mask
};

struct drawer_case_t {
    const char* name;
    Drawer drawer;
};

const drawer_case_t kDrawers[] = {
    {"perspective", Drawer::Persp},
    {"affine", Drawer::Tex},
    {"blend", Drawer::Blend},
    {"add", Drawer::Add},
    {"fog", Drawer::Fog},
    {"map add 8", Drawer::MapAdd8},
    {"map sub 8", Drawer::MapSub8},
    {"map add 32", Drawer::MapAdd32},
    {"map sub 32", Drawer::MapSub32},
    {"shadowed", Drawer::Shadowed},
    {"shadow depth", Drawer::ShadowDepth},
    {"screen polygon", Drawer::ScreenPoly},
    {"mask", Drawer::Mask},
};

// A front-facing camera-space triangle of about `size` pixels across, at
// distance z, around screen point (sx, sy); sometimes one corner lies in
// front of the near plane.
void RandomFace(std::mt19937& rng, camera_vertex_t v[3], tex_pair_t uv[3], tex_pair_t st[3], float light[3])
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    static const float kSizes[] = {1.5f, 4.0f, 9.0f, 20.0f, 60.0f, 200.0f, 900.0f};
    // From 0.75 up to 1350 pixels, so a face may cover a single pixel or more than the whole
    // screen.
    const float size = kSizes[rng() % 7] * (0.5f + unit(rng));
    // The product of two random numbers favours small values, which puts more faces close to the
    // camera.
    const float z = 6.0f + unit(rng) * unit(rng) * 400.0f;
    const float f = raster_viewport.focal;
    // The centre may lie up to 1.3 half-widths from the middle, for a width of 320 up to 208
    // pixels, so some faces cross the screen edge or miss the screen.
    const float sx = (unit(rng) * 2.6f - 1.3f) * static_cast<float>(raster_viewport.width) / 2;
    const float sy = (unit(rng) * 2.6f - 1.3f) * static_cast<float>(raster_viewport.height) / 2;
    const float density = 0.05f + unit(rng) * unit(rng) * 6.0f;  // texels per pixel
    const float u0 = (unit(rng) * 2 - 1) * 3000.0f, v0 = (unit(rng) * 2 - 1) * 3000.0f;
    for (int k = 0; k < 3; ++k) {
        const float dx = (unit(rng) * 2 - 1) * size, dy = (unit(rng) * 2 - 1) * size;
        // The corners get different depths, so that perspective matters. At the smallest z of 6
        // the factor 0.8 gives 4.8, which is already in front of the near plane at 5.
        const float zk = z * (0.8f + unit(rng) * 0.4f);
        // Undoes the projection x * focal / z, with y turned upward: for focal 160 and depth 100,
        // screen x = 80 comes from x = 50.
        v[k] = {(sx + dx) * zk / f, -(sy + dy) * zk / f, zk};
        // The first coordinate follows dy and the second dx, so moving along a row mostly changes
        // the second. The extra factor of 0.5 to 1.5 per corner skews the mapping.
        uv[k] = {u0 + dy * density * (unit(rng) + 0.5f), v0 + dx * density * (unit(rng) + 0.5f)};
        // From -100 to 300, so coordinates fall below 0 and beyond a map side of 128 or 256.
        st[k] = {unit(rng) * 400.0f - 100.0f, unit(rng) * 400.0f - 100.0f};
        light[k] = DEPTH_SCALE / (10.0f + unit(rng) * 490.0f);
    }
    // One face in eight gets a corner with z between -1 and 5, in front of the near plane or even
    // behind the camera. This has to come before the winding is computed, as it can flip it.
    if ((rng() & 7) == 0) {
        v[rng() % 3].z = unit(rng) * 6.0f - 1.0f;
    }
    // Drawn only when D <= 0; swap two corners of a back face.
    const float d = v[2].x * (v[0].z * v[1].y - v[0].y * v[1].z) + v[2].y * (v[0].x * v[1].z - v[0].z * v[1].x) +
                    v[2].z * (v[0].y * v[1].x - v[0].x * v[1].y);
    if (d > 0.0f) {
        // Exchanging two corners negates the determinant and makes the face visible. The
        // attributes must move along with their corners, or the face would be drawn with another
        // mapping.
        std::swap(v[1], v[2]);
        std::swap(uv[1], uv[2]);
        std::swap(st[1], st[2]);
        std::swap(light[1], light[2]);
    }
}

// A convex screen polygon of 3 to 8 corners, either winding.
int RandomScreenPolygon(std::mt19937& rng, screen_vertex_t* p, tex_pair_t* uv)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // At most 8 corners, the size of the arrays here and in the caller.
    const int n = 3 + static_cast<int>(rng() % 6);
    const float cx = (unit(rng) * 2.4f - 1.2f) * static_cast<float>(raster_viewport.width) / 2;
    const float cy = (unit(rng) * 2.4f - 1.2f) * static_cast<float>(raster_viewport.height) / 2;
    const float r = 1.0f + unit(rng) * unit(rng) * 300.0f;
    float angles[8];
    for (int k = 0; k < n; ++k) {
        angles[k] = unit(rng) * 6.2831853f;
    }
    // Points on a circle taken in order of angle form a convex polygon; unsorted, the outline
    // would cross itself.
    std::sort(angles, angles + n);
    const bool reversed = (rng() & 3) == 0;
    for (int k = 0; k < n; ++k) {
        // Walking the sorted angles backward keeps the shape and reverses the winding, which
        // happens for one polygon in four.
        const float a = angles[reversed ? n - 1 - k : k];
        p[k] = {cx + r * std::cos(a), cy + r * std::sin(a)};
        uv[k] = {unit(rng) * 600.0f - 300.0f, unit(rng) * 600.0f - 300.0f};
    }
    return n;
}

void Issue(Drawer d, std::mt19937& rng, const world_t& w, outputs_t& o)
{
    camera_vertex_t v[3];
    tex_pair_t uv[3], st[3];
    float light[3];
    // Made even for the two polygon drawers, which do not use it. The numbers taken from rng do
    // not depend on the path, and that is what lets each path receive the same faces.
    RandomFace(rng, v, uv, st, light);
    uint32_t* fb = o.frame.data();
    switch (d) {
    case Drawer::Persp:
    case Drawer::Tex:
    case Drawer::Blend:
    case Drawer::Add:
    case Drawer::Fog: {
        const uint32_t flags = d == Drawer::Persp   ? 0u
                               : d == Drawer::Tex   ? FACE_AFFINE
                               : d == Drawer::Blend ? FACE_BLEND
                               : d == Drawer::Add   ? FACE_ADD
                                                    : FACE_FOG;
        ZoDrawFace(fb, 3, v, uv, w.tex.data(), w.tw, w.th, flags);
        break;
    }
    case Drawer::MapAdd8:
    case Drawer::MapSub8:
        ZoDrawFace2(fb, 3, v, uv, st, w.tex.data(), w.tw, w.th, w.map8.data(), 128, 128,
                    d == Drawer::MapSub8 ? FACE_MAPSUB : 0u);
        break;
    case Drawer::MapAdd32:
    case Drawer::MapSub32:
        ZoDrawFace2(fb, 3, v, uv, st, w.tex.data(), w.tw, w.th, w.map32.data(), w.mw, w.mh,
                    d == Drawer::MapAdd32 ? FACE_MAPADD32 : FACE_MAPSUB32);
        break;
    case Drawer::Shadowed:
        ZoDrawFaceShadowed(fb, 3, v, uv, st, w.tex.data(), w.tw, w.th, w.light_map.data(), DEPTH_MAP_SIZE,
                           DEPTH_MAP_SIZE, light);
        break;
    case Drawer::ShadowDepth: {
        screen_vertex_t out[3];
        float out_depth[3];
        // The map is written at viewport size, which is how MakeOutputs sized it. The corner
        // positions and depths handed back are not compared.
        ZoDrawShadowDepth(o.depth_target.data(), 3, v, out, out_depth);
        break;
    }
    case Drawer::ScreenPoly:
    case Drawer::Mask: {
        screen_vertex_t p[8];
        tex_pair_t puv[8];
        const int n = RandomScreenPolygon(rng, p, puv);
        if (d == Drawer::ScreenPoly) {
            ZoDrawScreenPoly(fb, n, p, puv, w.tex.data(), w.tw, w.th);
        } else {
            // The polygon is centred on (0, 0), but the image counts from its top left corner; 64
            // is the middle of the 128 x 128 image.
            for (int k = 0; k < n; ++k) {  // image pixel positions
                p[k].x += 64.0f;
                p[k].y += 64.0f;
            }
            ZoDrawMaskPoly(n, p, o.image.data(), 128, 128, 0, 0, 128, 128);
        }
        break;
    }
    }
}

TEST_F(PathTest, RandomFacesOfEveryDrawer)
{
    const struct {
        int32_t w, h;
        bool offscreen;
    } viewports[] = {{320, 240, false}, {97, 61, false}, {128, 96, true}};
    const std::vector<draw_path_t> paths = SupportedDrawPaths();
    // All the faces of one run go into the same buffers, so later ones meet the depths, colours
    // and marks left by earlier ones.
    constexpr int FACES = 60;
    for (const auto& vp : viewports) {
        SetViewport(vp.w, vp.h);
        if (vp.offscreen) {
            SetOffscreenViewport(vp.w, vp.h);
        }
        const size_t pixels = static_cast<size_t>(vp.w) * vp.h;
        for (const drawer_case_t& c : kDrawers) {
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                // The position of a drawer in the enumeration enters the seed, so reordering
                // Drawer changes the random inputs of the runs.
                std::mt19937 make(seed * 7919u + static_cast<uint32_t>(c.drawer));
                const world_t w = MakeWorld(make);
                const outputs_t start = MakeOutputs(make, pixels, 128 * 128);
                outputs_t first;
                for (draw_path_t path : paths) {
                    ASSERT_TRUE(SetDrawPath(path));
                    outputs_t o = start;
                    raster_zbuffer = o.zbuf.data();
                    zs_mask = const_cast<uint8_t*>(w.spot.data());
                    // Seeded again for each path, so that all of them draw the same sequence of
                    // faces.
                    std::mt19937 rng(seed);
                    for (int k = 0; k < FACES; ++k) {
                        Issue(c.drawer, rng, w, o);
                    }
                    if (path == paths.front()) {
                        first = o;
                        // If the reference left the buffers as they were, the comparisons with it
                        // would hold without showing anything.
                        EXPECT_FALSE(o == start) << c.name << ": nothing drawn at all";
                        continue;
                    }
                    const std::string what = std::string(c.name) + " in " + std::to_string(vp.w) + " x " +
                                             std::to_string(vp.h) + ", seed " + std::to_string(seed) + ", on " +
                                             DrawPathName(path);
                    ASSERT_EQ(FirstDifference(o.frame, first.frame), -1) << what;
                    ASSERT_EQ(FirstDifference(o.zbuf, first.zbuf), -1) << what;
                    ASSERT_EQ(FirstDifference(o.depth_target, first.depth_target), -1) << what;
                    ASSERT_EQ(FirstDifference(o.image, first.image), -1) << what;
                }
            }
        }
        if (vp.offscreen) {
            // Has to pair with the call above, since it brings back the viewport saved there.
            EndOffscreenViewport();
        }
    }
}

TEST(RasterPathChoice, BestIsSupportedAndUnsupportedIsRefused)
{
    EXPECT_TRUE(RasterPathSupported(BestRasterPath()));
    EXPECT_TRUE(RasterPathSupported(raster_path_t::Plain));
    // Holds on entry only because each PathTest puts the best path back when it ends.
    EXPECT_EQ(CurrentRasterPath(), BestRasterPath());
    // A value one past the valid paths. The call must fail and leave the current choice in place,
    // as the next line confirms.
    EXPECT_FALSE(SetRasterPath(static_cast<raster_path_t>(RASTER_PATHS)));
    EXPECT_EQ(CurrentRasterPath(), BestRasterPath());
    EXPECT_STREQ(RasterPathName(raster_path_t::Avx2), "avx2");
}

// The old rasteriser, once set, draws until a product path is set again:
// then the product's own walk and fillers are back, so no test leaves it
// behind for the next.
TEST(RasterPathChoice, TheOldRasteriserStaysUntilAProductPathIsSet)
{
    const draw_path_t best{false, BestRasterPath()};
    ASSERT_EQ(CurrentDrawPath(), best);
    ASSERT_TRUE(SetDrawPath(LEGACY_PATH));
    EXPECT_TRUE(CurrentDrawPath().legacy);
    // A refused request must change nothing, so the legacy path is still in force afterwards.
    EXPECT_FALSE(SetDrawPath({false, static_cast<raster_path_t>(RASTER_PATHS)}));
    EXPECT_TRUE(CurrentDrawPath().legacy);
    // Choosing a product path directly, not through SetDrawPath, must also take the legacy
    // rasteriser out of use; PathTest relies on this when it ends.
    ASSERT_TRUE(SetRasterPath(BestRasterPath()));
    EXPECT_EQ(CurrentDrawPath(), best);
    EXPECT_STREQ(DrawPathName(LEGACY_PATH), "legacy");
    // The comparisons above take the first supported path as their reference, so this order is
    // part of what they need.
    EXPECT_EQ(SupportedDrawPaths().front(), LEGACY_PATH);
}

}  // namespace
