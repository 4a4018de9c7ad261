// Viewport, helpers, entry-point dispatch, culling, clipping, the glow
// lines, the mask polygons and the refusals that keep reads and writes
// inside the caller's buffers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "raster/clip.h"
#include "raster/edgewalk.h"
#include "raster_fixture.h"

namespace {

// Mid grey leaves room both ways: halving, adding to or darkening a channel of 0x80 gives a
// different value that is still easy to work out, and zero stays free to mean "not drawn" in the
// tests that count pixels.
constexpr uint32_t BACKGROUND = 0x00808080;
constexpr uint32_t TEXEL = 0x00204060;  // red 0x20, green 0x40, blue 0x60

// A face turned toward the camera at z = 100; on screen (-80, -80), (0, 80), (80, -80).
const camera_vertex_t kFront[3] = {{-50, 50, 100}, {0, -50, 100}, {50, 50, 100}};
// The corners of kFront with the last two exchanged, which flips the sign of the determinant used
// for culling. It comes to -1000000 for kFront and 1000000 here, and a face is drawn only when it
// is zero or less.
const camera_vertex_t kBack[3] = {{-50, 50, 100}, {50, 50, 100}, {0, -50, 100}};
const tex_pair_t kPairs[3] = {{0, 0}, {3, 0}, {0, 3}};

struct Texture {
    // One colour for all w * h texels, so an expected pixel does not depend on which texel a
    // coordinate selects. The vector holds the true size; a test may still tell a drawer another
    // width and height.
    Texture(int32_t w, int32_t h, uint32_t texel) : width(w), height(h), pixels(w * h, texel) {}
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

std::string CaptureOutput(const std::function<void()>& call)
{
    // GoogleTest allows one stdout capture at a time, so the call must not start another. The
    // whole output is returned, so an exact comparison catches a repeated message as well as a
    // missing one.
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

TEST_F(RasterTest, ViewportFor320x240)
{
    const raster_viewport_t& vp = raster_viewport;
    // The left limit lies one column outside the picture, whose first column is -160. A span
    // starts in the column after its left edge, so an edge clipped to -160 would leave the first
    // column empty.
    EXPECT_EQ(vp.clip_x0, -161);
    EXPECT_EQ(vp.clip_x1, 159);
    EXPECT_EQ(vp.clip_y0, -120);
    EXPECT_EQ(vp.clip_y1, 119);
    // Index of the pixel at coordinate (0, 0): 120 rows of 320 plus 160 columns. Adding it to y *
    // width + x turns centred coordinates into a buffer index.
    EXPECT_EQ(vp.centre, 38560);
    EXPECT_EQ(vp.focal, 160.0f);
    // The two extreme pixels land on the ends of the buffer: -38400 - 160 + 38560 = 0 here, and
    // 38080 + 159 + 38560 = 76799 = 320 * 240 - 1 on the next line.
    EXPECT_EQ(-120 * vp.width + -160 + vp.centre, 0);
    EXPECT_EQ(119 * vp.width + 159 + vp.centre, 76799);
}

TEST_F(RasterTest, OffscreenViewportSavesAllButFocal)
{
    // Offscreen coordinates start at the first pixel, so the centre offset is 0 and the limits run
    // from 0 to size - 1, without the extra column on the left that the main viewport has.
    SetOffscreenViewport(256, 128);
    EXPECT_EQ(raster_viewport.width, 256);
    EXPECT_EQ(raster_viewport.height, 128);
    EXPECT_EQ(raster_viewport.clip_x0, 0);
    EXPECT_EQ(raster_viewport.clip_x1, 255);
    EXPECT_EQ(raster_viewport.clip_y0, 0);
    EXPECT_EQ(raster_viewport.clip_y1, 127);
    EXPECT_EQ(raster_viewport.centre, 0);
    EXPECT_EQ(raster_viewport.focal, 160.0f);
    // Changed while the offscreen viewport is active: 160 afterwards would mean that the focal
    // length had been restored with the rest.
    SetFocal(32.0f);
    EndOffscreenViewport();
    EXPECT_EQ(raster_viewport.width, 320);
    EXPECT_EQ(raster_viewport.clip_x0, -161);
    EXPECT_EQ(raster_viewport.centre, 38560);
    EXPECT_EQ(raster_viewport.focal, 32.0f);  // focal is not part of the save slot
}

TEST(RasterHelpers, TexShift)
{
    // A power of two up to 4096 gives its exponent, and the other sizes give 1. So a side of 100,
    // 3 or 0 is read as 2 texels, and the size checks of the drawers have to be made against that
    // side, not the one passed in.
    const struct {
        uint32_t size;
        int32_t shift;
    } cases[] = {{4, 2},   {8, 3}, {128, 7}, {256, 8}, {4096, 12}, {2, 1},
                 {100, 1}, {0, 1}, {1, 1},   {3, 1},   {8192, 1},  {0xFFFFFFFCu, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(TexShift(c.size), c.shift) << c.size;
    }
}

TEST(RasterHelpers, FloorInt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The result rounds toward minus infinity: -0.5 gives -1 where a cast would give 0. 2147483520
    // is the largest float below 2^31; NaN and values outside the int32 range, for which a plain
    // C++ cast is undefined, give INT32_MIN.
    const struct {
        float x;
        int32_t floor;
    } cases[] = {{1.5f, 1},
                 {-0.5f, -1},
                 {-1.0f, -1},
                 {0.0f, 0},
                 {-0.0f, 0},
                 {-1e-30f, -1},
                 {2147483520.0f, 2147483520},
                 {-2147483648.0f, INT32_MIN},
                 {2147483648.0f, INT32_MIN},
                 {-3e9f, INT32_MIN},
                 {nan, INT32_MIN},
                 {inf, INT32_MIN},
                 {-inf, INT32_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(FloorInt(c.x), c.floor) << c.x;
    }
}

TEST(RasterHelpers, RasterErrorLineAndBell)
{
    EXPECT_EQ(CaptureOutput([] { RasterError("boom"); }), "TRI-Exception: [boom]\a\n");
}

TEST_F(RasterTest, ClearZBufferCoversTheViewportOnly)
{
    // Filled with a value other than 0, so that cleared entries can be told from untouched ones.
    zbuf.assign(zbuf.size(), 0xFFFF);
    SetOffscreenViewport(16, 16);
    ZoClearZBuffer();
    EndOffscreenViewport();
    // The offscreen viewport owns 16 * 16 = 256 entries packed from index 0, not 16 columns of a
    // 320-wide buffer. So 255 is the last entry cleared and 256 the first left alone.
    EXPECT_EQ(zbuf[255], 0);
    EXPECT_EQ(zbuf[256], 0xFFFF);
    ZoClearZBuffer();
    EXPECT_EQ(std::count(zbuf.begin(), zbuf.end(), 0), TEST_W * TEST_H);
}

TEST_F(RasterTest, DepthOfADrawnFaceIsTheTopHalfOf2To34OverZ)
{
    Texture tex(4, 4, TEXEL);
    ZoDrawFace(frame.data(), 3, kFront, kPairs, tex.pixels.data(), 4, 4, FACE_AFFINE);
    EXPECT_EQ(At(0, 0), TEXEL);
    // 2^34 / 100 is about 171798692, and shifting it right by 16 leaves 2621. The literal on the
    // next line is needed too, because this formula would follow any change of DEPTH_SCALE. A
    // nearer face stores a larger number, which makes 0 the farthest depth.
    EXPECT_EQ(ZAt(0, 0), static_cast<uint16_t>(FloorInt(DEPTH_SCALE / 100.0f) >> 16));
    EXPECT_EQ(ZAt(0, 0), 2621);
}

// Dispatch by flags, observed at the centre of the face and at a pixel of its top edge.
TEST_F(RasterTest, DispatchTable)
{
    // Half of each colour: 0x404040 + 0x102030 = 0x506070. The mask removes the low bit of a
    // channel that the shift pushes into the top of the channel below.
    const uint32_t blend = ((BACKGROUND >> 1) & 0x7F7F7F) + ((TEXEL >> 1) & 0x7F7F7F);
    const uint32_t add = 0x00A0C0E0;
    const uint32_t fog = 0x00000080;  // red and green reduced by 255 over a cleared z-buffer
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t centre;
        // Shows whether the wire was drawn and over what. A line adds 0xC0 per channel with
        // saturation: 0x80 + 0xC0 becomes 0xFF over the background, while over the texel 0x20
        // becomes 0xE0 and the other two saturate. The value 0x00E0FFFF therefore proves that the
        // face is filled before its lines are added.
        uint32_t top_edge;
    } cases[] = {
        {"perspective", 0, TEXEL, TEXEL},
        {"affine", FACE_AFFINE, TEXEL, TEXEL},
        {"mirror alone", FACE_MIRROR, BACKGROUND, BACKGROUND},
        {"mirror and blend", FACE_MIRROR | FACE_BLEND, blend, blend},
        {"blend", FACE_BLEND, blend, blend},
        {"blend wins over add", FACE_BLEND | FACE_ADD, blend, blend},
        {"add", FACE_ADD, add, add},
        {"wire alone", FACE_WIRE, BACKGROUND, 0x00FFFFFF},
        {"wire and affine", FACE_WIRE | FACE_AFFINE, TEXEL, 0x00E0FFFF},
        {"fog", FACE_FOG, fog, fog},
        {"fog before mirror", FACE_FOG | FACE_MIRROR, fog, fog},
        {"unread bits", 0x1 | 0x4 | 0x4000 | 0x80000, TEXEL, TEXEL},
    };
    Texture tex(4, 4, TEXEL);
    for (const auto& c : cases) {
        // Blend, add and fog all read what is already in the frame, and fog also depends on the
        // z-buffer, so both must be restored or a case would build on the one before it.
        frame.assign(frame.size(), BACKGROUND);
        ZoClearZBuffer();
        ZoDrawFace(frame.data(), 3, kFront, kPairs, tex.pixels.data(), 4, 4, c.flags);
        EXPECT_EQ(At(0, 0), c.centre) << c.name;
        EXPECT_EQ(At(0, -80), c.top_edge) << c.name;
    }
}

TEST_F(RasterTest, TwoMapDispatch)
{
    const tex_pair_t map_pairs[3] = {{0, 0}, {0, 0}, {0, 0}};
    Texture tex(4, 4, 0x00404040);
    std::vector<uint8_t> map8(128 * 128, 0x10);
    Texture map32(4, 4, 0x00010203);
    // Each expected value is the texel plus or minus the map entry: 0x40 + 0x10 = 0x50 and 0x40 -
    // 0x10 = 0x30 with the 8-bit map, 0x40 + 0x01, 0x02, 0x03 with the 32-bit one. The last row
    // sets two map flags and shows that FACE_MAPSUB decides, so the map passed with it must be the
    // 8-bit one.
    const struct {
        uint32_t flags;
        const void* map;
        uint32_t expected;
    } cases[] = {
        {0, map8.data(), 0x00505050},
        {FACE_MAPSUB, map8.data(), 0x00303030},
        {FACE_MAPADD32, map32.pixels.data(), 0x00414243},
        {FACE_MAPSUB32, map32.pixels.data(), 0x003F3E3D},
        {FACE_MAPSUB | FACE_MAPADD32, map8.data(), 0x00303030},
    };
    for (const auto& c : cases) {
        // Only the depth is reset. The drawn pixel is made from texture and map alone, so the
        // colour left by the previous case does not enter the result.
        ZoClearZBuffer();
        const bool eight = c.map == map8.data();
        ZoDrawFace2(frame.data(), 3, kFront, kPairs, map_pairs, tex.pixels.data(), 4, 4, c.map, eight ? 128 : 4,
                    eight ? 128 : 4, c.flags);
        EXPECT_EQ(At(0, 0), c.expected) << std::hex << c.flags;
    }
}

// Culling seen through the wire path, which needs no area: an edge-on face
// (D = 0) still draws its lines.
TEST_F(RasterTest, CullingSign)
{
    // With x = 0 at all corners, each term of the determinant contains a factor of zero, so it is
    // 0 in either corner order and the face counts as visible.
    const camera_vertex_t edge_on[3] = {{0, -50, 100}, {0, 50, 100}, {0, 0, 200}};
    const camera_vertex_t edge_on_reversed[3] = {{0, 50, 100}, {0, -50, 100}, {0, 0, 200}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN corner makes the determinant NaN. The face is dropped because NaN is not "zero or
    // less"; a condition turned round to skip only values above zero would let it through.
    const camera_vertex_t with_nan[3] = {{nan, 50, 100}, {0, -50, 100}, {50, 50, 100}};
    const struct {
        const char* name;
        const camera_vertex_t* verts;
        bool drawn;
    } cases[] = {{"front", kFront, true},
                 {"back", kBack, false},
                 {"edge-on", edge_on, true},
                 {"edge-on reversed", edge_on_reversed, true},
                 {"NaN", with_nan, false}};
    for (const auto& c : cases) {
        frame.assign(frame.size(), 0);
        // The wire path reads no texture, so null pointers and a size of 0 x 0 are accepted here.
        ZoDrawFace(frame.data(), 3, c.verts, nullptr, nullptr, 0, 0, FACE_WIRE);
        EXPECT_EQ(CountNonZero() > 0, c.drawn) << c.name;
    }
    // The same back face through a filling path, to show that culling is not special to the wire.
    Texture tex(4, 4, TEXEL);
    frame.assign(frame.size(), 0);
    ZoDrawFace(frame.data(), 3, kBack, kPairs, tex.pixels.data(), 4, 4, FACE_AFFINE);
    EXPECT_EQ(CountNonZero(), 0);
}

TEST(RasterClip, NearClipMakesAQuadrilateralAtZ5)
{
    using clip::cam_vertex_k;
    // One corner lies in front of the near plane at z = 5. Cutting it off removes one vertex and
    // adds two crossings, which turns three vertices into four.
    const cam_vertex_k<2> tri[3] = {{0, 0, 4.9f, {0, 0}}, {50, 0, 100, {10, 0}}, {0, 50, 100, {0, 10}}};
    cam_vertex_k<2> out[MAX_POLY_VERTS];
    ASSERT_EQ(clip::ClipNear(tri, 3, out), 4);
    // Order: crossing toward vertex 1, vertex 1, vertex 2, crossing from vertex 2.
    EXPECT_EQ(out[0].z, 5.0f);
    EXPECT_EQ(out[1].x, 50.0f);
    EXPECT_EQ(out[2].y, 50.0f);
    EXPECT_EQ(out[3].z, 5.0f);
    // The fraction of the edge from z = 4.9 to z = 100 that lies in front of the plane: (5 - 4.9)
    // / (100 - 4.9), about 0.00105. Position and texture attributes are interpolated with it, so
    // out[0].x is about 0.053 and its first attribute about 0.0105.
    const float t = 0.1f / 95.1f;
    EXPECT_NEAR(out[0].x, 50.0f * t, 1e-5f);
    EXPECT_NEAR(out[0].a[0], 10.0f * t, 1e-5f);
    EXPECT_EQ(out[0].y, 0.0f);
    EXPECT_NEAR(out[3].y, 50.0f * t, 1e-5f);
    EXPECT_NEAR(out[3].a[1], 10.0f * t, 1e-5f);
}

TEST(RasterClip, NegativeZCountsAsInFront)
{
    // "In front" means on the camera's side of the plane, and that includes points behind the
    // camera. They must be clipped too, since dividing by a negative z would mirror them on the
    // screen.
    EXPECT_TRUE(clip::InFrontOfNear(-100.0f));
    EXPECT_TRUE(clip::InFrontOfNear(-0.0f));
    // The nearest float below 5. A vertex exactly on the plane is kept, as the next line shows.
    EXPECT_TRUE(clip::InFrontOfNear(4.9999995f));
    EXPECT_FALSE(clip::InFrontOfNear(5.0f));
    EXPECT_FALSE(clip::InFrontOfNear(std::numeric_limits<float>::infinity()));
}

TEST_F(RasterTest, ScreenClipSides)
{
    using V = clip::scr_vertex_k<0>;
    // The corners of "beyond two sides" share no single outside side, yet nothing is left: they
    // all have x + y <= -300, while the visible corner (-161, -120) sums to -281. In "one corner
    // cut" the vertex at x = 170 is replaced by crossings at (159, 4.5) and (159, 15.5), which
    // makes four.
    const struct {
        const char* name;
        V verts[3];
        clip::ClipResult result;
        int count;
    } cases[] = {
        {"inside, vertex on clip_x1", {{0, 0, {}}, {159, 50, {}}, {-100, 50, {}}}, clip::ClipResult::Draw, 3},
        {"all beyond clip_x1", {{160, 0, {}}, {170, 50, {}}, {200, 50, {}}}, clip::ClipResult::AllBeyondOneSide, 3},
        {"beyond two sides", {{-200, -200, {}}, {-300, 0, {}}, {0, -300, {}}}, clip::ClipResult::Nothing, 0},
        {"one corner cut", {{150, 0, {}}, {170, 10, {}}, {150, 20, {}}}, clip::ClipResult::Draw, 4},
    };
    for (const auto& c : cases) {
        clip::clip_work_t<0> work;
        // The clipper works with two buffers, and the result is read through poly afterwards
        // rather than from work.a. The vertex count is also updated by the call.
        V* poly = work.a;
        V* spare = work.b;
        std::copy(c.verts, c.verts + 3, poly);
        int n = 3;
        EXPECT_EQ(clip::ClipToViewport(poly, spare, n, false), c.result) << c.name;
        // The vertices and their count are compared only for a polygon that is to be drawn.
        if (c.result == clip::ClipResult::Draw) {
            EXPECT_EQ(n, c.count) << c.name;
            for (int k = 0; k < n; ++k) {
                EXPECT_LE(poly[k].x, 159.0f) << c.name;
            }
        }
    }
}

TEST_F(RasterTest, VertexOnClipX1DrawsTheLastColumn)
{
    Texture tex(4, 4, TEXEL);
    // On row 0 the triangle runs from x = 129.5 to 159. The right limit is inclusive, so column
    // 159 has to be covered even though the edge lies exactly on it.
    const screen_vertex_t pts[3] = {{100, -10}, {159, 10}, {159, -10}};
    const screen_vertex_t reversed[3] = {{100, -10}, {159, -10}, {159, 10}};
    ZoDrawScreenPoly(frame.data(), 3, pts, kPairs, tex.pixels.data(), 4, 4);
    ZoDrawScreenPoly(frame.data(), 3, reversed, kPairs, tex.pixels.data(), 4, 4);
    EXPECT_EQ(At(159, 0), TEXEL);
    const screen_vertex_t beyond[3] = {{160, -10}, {165, 10}, {170, -10}};
    frame.assign(frame.size(), 0);
    ZoDrawScreenPoly(frame.data(), 3, beyond, kPairs, tex.pixels.data(), 4, 4);
    EXPECT_EQ(CountNonZero(), 0);
}

// A face far larger than the screen is clipped on all four sides and fills every pixel.
TEST_F(RasterTest, ClippedFaceFillsTheWholeFrame)
{
    Texture tex(4, 4, TEXEL);
    // At z = 10 the corners project to 16 times their size, (-80000, -80000), (0, 80000) and
    // (80000, -80000). They are behind the near plane, so only the screen clipping is at work.
    const camera_vertex_t huge[3] = {{-5000, 5000, 10}, {0, -5000, 10}, {5000, 5000, 10}};
    ZoDrawFace(frame.data(), 3, huge, kPairs, tex.pixels.data(), 4, 4, FACE_AFFINE);
    EXPECT_EQ(CountNonZero(), TEST_W * TEST_H);
}

TEST_F(RasterTest, SmallTexturesAndMapsAreRefused)
{
    // The buffer stays the same while the cases vary the size they declare. A side goes through
    // TexShift first: 1 x 4 is read as 2 x 4, eight texels where four are declared, and is
    // refused, but 3 x 3 is read as 2 x 2, which fits.
    Texture tex(4, 4, TEXEL);
    std::vector<uint8_t> map8(128 * 128, 0);
    std::vector<uint16_t> depth_map(256 * 256, 0);
    const float light[3] = {0, 0, 0};
    std::vector<uint8_t> mask(DEPTH_MAP_REACH, 0);
    // The shadowed drawer needs a spot mask; with a null one it draws nothing, as the end of this
    // test shows.
    zs_mask = mask.data();
    const struct {
        const char* name;
        std::function<void()> draw;
        bool drawn;
    } cases[] = {
        {"4 x 4", [&] { ZoDrawFace(frame.data(), 3, kFront, kPairs, tex.pixels.data(), 4, 4, 0); }, true},
        {"1 x 4 reaches 2 columns", [&] { ZoDrawFace(frame.data(), 3, kFront, kPairs, tex.pixels.data(), 1, 4, 0); },
         false},
        {"0 x 0 (untextured face, perspective)",
         [&] { ZoDrawFace(frame.data(), 3, kFront, nullptr, tex.pixels.data(), 0, 0, 0); }, false},
        {"0 x 0 with fog reads no texel",
         [&] { ZoDrawFace(frame.data(), 3, kFront, nullptr, nullptr, 0, 0, FACE_FOG); }, true},
        {"null texture", [&] { ZoDrawFace(frame.data(), 3, kFront, kPairs, nullptr, 4, 4, FACE_AFFINE); }, false},
        {"3 x 3 is read as 2 x 2",
         [&] { ZoDrawFace(frame.data(), 3, kFront, kPairs, tex.pixels.data(), 3, 3, FACE_AFFINE); }, true},
        {"8-bit map 128 x 128",
         [&] {
             // Without a flag the map is taken as 8-bit and read as 128 x 128. The next case
             // passes the same full-size buffer but declares 64 x 64, so the refusal comes from
             // the declared size.
             ZoDrawFace2(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, map8.data(), 128, 128, 0);
         },
         true},
        {"8-bit map 64 x 64 is read as 128 x 128",
         [&] { ZoDrawFace2(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, map8.data(), 64, 64, 0); },
         false},
        {"32-bit map 2 x 1",
         [&] {
             // The map is read as 2 x 2 because a side of 1 becomes 2, so four entries would be
             // needed where 2 x 1 declares two.
             ZoDrawFace2(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, tex.pixels.data(), 2, 1,
                         FACE_MAPADD32);
         },
         false},
        {"depth map 256 x 256",
         [&] {
             ZoDrawFaceShadowed(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, depth_map.data(), 256,
                                256, light);
         },
         true},
        {"depth map 128 x 128 is read as 256 x 256",
         [&] {
             ZoDrawFaceShadowed(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, depth_map.data(), 128,
                                128, light);
         },
         false},
    };
    for (const auto& c : cases) {
        frame.assign(frame.size(), BACKGROUND);
        ZoClearZBuffer();
        c.draw();
        // A case counts as drawn when at least one pixel no longer has the background colour.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), BACKGROUND) < TEST_W * TEST_H, c.drawn) << c.name;
    }
    // The global pointer must not outlive the local vector it points into.
    zs_mask = nullptr;
    frame.assign(frame.size(), 0);
    ZoDrawFaceShadowed(frame.data(), 3, kFront, kPairs, kPairs, tex.pixels.data(), 4, 4, depth_map.data(), 256, 256,
                       light);
    EXPECT_EQ(CountNonZero(), 0) << "no spot mask";
}

TEST_F(RasterTest, OverlongVertexCountsReportAndDrawNothing)
{
    Texture tex(4, 4, TEXEL);
    std::vector<camera_vertex_t> many(MAX_POLY_VERTS + 1, camera_vertex_t{0, 0, 100});
    // The first three corners keep the order of kFront, so culling cannot be the reason why
    // nothing is drawn.
    many[0] = kFront[0];
    many[1] = kFront[1];
    many[2] = kFront[2];
    std::vector<tex_pair_t> pairs(many.size(), tex_pair_t{0, 0});
    const std::string report = "TRI-Exception: [Wrong number of vertexes in ZoDrawPoly!]\a\n";
    EXPECT_EQ(CaptureOutput([&] {
                  ZoDrawFace(frame.data(), MAX_POLY_VERTS + 1, many.data(), pairs.data(), tex.pixels.data(), 4, 4,
                             FACE_AFFINE);
              }),
              report);
    std::vector<screen_vertex_t> pts(MAX_POLY_VERTS + 1, screen_vertex_t{0, 0});
    std::vector<float> depth(pts.size(), 1e8f);
    EXPECT_EQ(CaptureOutput([&] {
                  ZoDrawPolyTex(frame.data(), MAX_POLY_VERTS + 1, pts.data(), pairs.data(), depth.data(), 4, 4,
                                tex.pixels.data());
              }),
              report);
    EXPECT_EQ(CountNonZero(), 0);
}

TEST_F(RasterTest, FindFirstErrorDrawsNothing)
{
    Texture tex(4, 4, TEXEL);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No corner can serve as the topmost one where the walk would start: 10000 and 20000 are too
    // far down, and a comparison with NaN is false.
    const screen_vertex_t low[3] = {{0, 10000}, {10, 20000}, {-10, nan}};
    const float depth[3] = {1e8f, 1e8f, 1e8f};
    EXPECT_EQ(CaptureOutput([&] { ZoDrawPolyTex(frame.data(), 3, low, kPairs, depth, 4, 4, tex.pixels.data()); }),
              "TRI-Exception: [strange error in ZoDrawPoly, find first]\a\n");
    EXPECT_EQ(CountNonZero(), 0);
}

TEST_F(RasterTest, ShadowDepthReturnsCornersAndFillsTheMap)
{
    SetOffscreenViewport(256, 256);
    std::vector<uint16_t> map(256 * 256, 0);
    const camera_vertex_t caster[3] = {{-50, 50, 100}, {0, -50, 100}, {50, 50, 100}};
    screen_vertex_t out[3];
    float out_depth[3];
    // Offscreen coordinates are absolute, so this face lands around (0, 0) and is clipped.
    ZoDrawShadowDepth(map.data(), 3, caster, out, out_depth);
    EndOffscreenViewport();
    EXPECT_EQ(out[0].x, -80.0f);
    EXPECT_EQ(out[0].y, -80.0f);
    EXPECT_EQ(out[1].y, 80.0f);
    EXPECT_EQ(out_depth[2], DEPTH_SCALE / 100.0f);
    // The map holds the depth of z + 16, here 2^34 / 116 >> 16 = 2259, while the corner depths
    // handed back use the true z of 100. Index 10 * 256 + 1 is column 1 of row 10, where the face
    // spans -35 to 35.
    EXPECT_EQ(map[10 * 256 + 1], static_cast<uint16_t>(FloorInt(DEPTH_SCALE / 116.0f) >> 16));
    // One corner in front of the near plane is enough to give all three outputs the fallback:
    // position 0 and the depth of the plane itself, since 0.2 is 1 / 5.
    const camera_vertex_t too_near[3] = {{-50, 50, 4}, {0, -50, 100}, {50, 50, 100}};
    ZoDrawShadowDepth(map.data(), 3, too_near, out, out_depth);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k].x, 0.0f);
        EXPECT_EQ(out_depth[k], DEPTH_SCALE * 0.2f);
    }
}

TEST_F(RasterTest, MaskPolygonMarksOnceAndSkipsRowsReachingColumnMinusOne)
{
    std::vector<uint32_t> image(16 * 16, 0x00808080);
    const screen_vertex_t square[4] = {{2, 2}, {2, 6}, {6, 6}, {6, 2}};
    EXPECT_EQ(ZoDrawMaskPoly(4, square, image.data(), 16, 16, 0, 0, 16, 16), 1);
    // The second call meets pixels whose top bit is already set and leaves them as they are;
    // otherwise 0x40 would be halved again to 0x20. The return value is still 1.
    EXPECT_EQ(ZoDrawMaskPoly(4, square, image.data(), 16, 16, 0, 0, 16, 16), 1);
    EXPECT_EQ(image[4 * 16 + 4], 0x80404040u);  // halved once, marked
    EXPECT_EQ(image[4 * 16 + 2], 0x00808080u);  // the left edge column is not covered
    EXPECT_EQ(image[4 * 16 + 7], 0x00808080u);

    // Rows whose left bound reaches column -1 are skipped whole (the drawer
    // alone; the entry point would clip the polygon to its window first).
    std::vector<uint32_t> other(16 * 16, 0x00808080);
    const screen_vertex_t slanted[3] = {{0, 0}, {-6, 6}, {8, 6}};
    ZoDrawPolyMask(3, slanted, other.data(), 16, 16);
    for (int y = 1; y <= 6; ++y) {
        // The left edge runs along x = -y, and a span starts one column further right. Row 1
        // starts at column 0 and is drawn; rows 2 to 6 start at -1 or less and are skipped, even
        // though column 1 lies inside the polygon.
        const int first = static_cast<int>(std::floor(-static_cast<float>(y) + 1.0f));
        const bool skipped = first < 0;
        EXPECT_EQ(other[y * 16 + 1] == 0x00808080u, skipped) << y;
    }
    const screen_vertex_t outside[3] = {{20, 2}, {20, 6}, {24, 6}};
    EXPECT_EQ(ZoDrawMaskPoly(3, outside, image.data(), 16, 16, 0, 0, 16, 16), 0);
}

TEST_F(RasterTest, GlowLineIsClippedFourPixelsInside)
{
    uint32_t* fb = frame.data();
    // With no vertices this draws nothing, but it must come first because ZoGlowLine takes no
    // frame argument.
    ZoDrawWire(fb, 0, nullptr);  // sets the target frame
    ZoGlowLine(-1000, 0, 1000, 0);
    const uint32_t* row = fb + 120 * TEST_W;
    // The first point lies four pixels inside clip_x0: -161 + 4 = -157, which is column 3. Each
    // point adds 0x80 to its own pixel and 0x20 to its four neighbours, so column 2 gets 0x20,
    // column 3 gets 0xA0 and an inner point 0x80 + 2 * 0x20 = 0xC0.
    EXPECT_EQ(row[1], 0u);
    EXPECT_EQ(row[2], 0x00202020u);  // neighbour of the first point
    EXPECT_EQ(row[3], 0x00A0A0A0u);  // first point: 128 + 32 from its right neighbour
    EXPECT_EQ(row[160], 0x00C0C0C0u);
    EXPECT_EQ(row[315], 0x00A0A0A0u);
    EXPECT_EQ(row[316], 0x00202020u);
    EXPECT_EQ(row[317], 0u);
    EXPECT_EQ(fb[119 * TEST_W + 160], 0x00202020u);
    // A steep line clipped at the top and bottom margins, interpolating x.
    frame.assign(frame.size(), 0);
    ZoGlowLine(0, -1000, 0, 1000);
    EXPECT_EQ(fb[2 * TEST_W + 160], 0u);
    EXPECT_EQ(fb[3 * TEST_W + 160], 0x00202020u);
    EXPECT_EQ(fb[4 * TEST_W + 160], 0x00A0A0A0u);
    EXPECT_EQ(fb[235 * TEST_W + 160], 0x00A0A0A0u);
    EXPECT_EQ(fb[236 * TEST_W + 160], 0x00202020u);
    // Lines entirely outside the margins draw nothing; extreme ends do not overflow.
    frame.assign(frame.size(), 0);
    // Ends at x = -158, one column short of the margin at -157.
    ZoGlowLine(-1000, -1000, -158, 1000);
    ZoGlowLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN);
    EXPECT_EQ(CountNonZero(), 0);
    // The ends are 2^32 - 1 apart, which does not fit in 32 bits, so the clipping needs wider
    // arithmetic for such differences. The diagonal passes through the picture and must be drawn.
    ZoGlowLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_GT(CountNonZero(), 0);
}

// Regression: in a viewport narrower than the two margins a line could be
// clipped to a single column and divided by zero.
TEST_F(RasterTest, GlowLineInATinyViewportDrawsNothing)
{
    SetViewport(6, 6);
    ZoDrawWire(frame.data(), 0, nullptr);
    // Six pixels leave columns -3 to 2, so the margins would run from 0 to -2: an empty range on
    // either axis. One line is flat and one steep, because the two kinds step along different
    // axes.
    ZoGlowLine(-10, 0, 10, 1);
    ZoGlowLine(0, -10, 1, 10);
    EXPECT_EQ(CountNonZero(), 0);
}

TEST_F(RasterTest, GlowPixelSaturatesAndClearsTheTopByte)
{
    ZoDrawWire(frame.data(), 0, nullptr);
    frame[10 * TEST_W + 10] = 0xFFF0F0F0;
    // Takes buffer columns and rows counted from the top left, unlike ZoGlowLine with its centred
    // coordinates. 0xF0 + 0x80 saturates at 0xFF in each channel without carrying into the next.
    ZoGlowPixel(10, 10);
    EXPECT_EQ(frame[10 * TEST_W + 10], 0x00FFFFFFu);
    EXPECT_EQ(frame[10 * TEST_W + 11], 0x00202020u);
    ZoGlowPixel(10, 1);  // too near the top: nothing
    EXPECT_EQ(frame[0 * TEST_W + 10], 0u);
    EXPECT_EQ(frame[1 * TEST_W + 10], 0u);
}

}  // namespace
