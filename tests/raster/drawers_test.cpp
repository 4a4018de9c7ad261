// The edge walk's coverage rules: first and last scanlines, pointed and flat
// tops, windings, shared edges, and a property test over random pairs of
// triangles sharing an edge.
#include <cmath>
#include <random>

#include "raster/edgewalk.h"
#include "raster_fixture.h"

namespace {

constexpr uint32_t WHITE = 0x00FFFFFF;
const std::vector<uint32_t> kWhite(16, WHITE);  // a 4 x 4 texture

class CoverageTest : public RasterTest {
protected:
    void Draw(std::initializer_list<screen_vertex_t> pts)
    {
        std::vector<screen_vertex_t> p(pts);
        std::vector<tex_pair_t> uv(p.size(), tex_pair_t{0, 0});
        ZoDrawPolyNoZ(frame.data(), static_cast<int>(p.size()), p.data(), uv.data(), 4, 4, kWhite.data());
    }
    // Covered columns of scanline y (screen coordinates).
    row_span_t Row(int32_t y)
    {
        row_span_t r{1, 0};
        bool any = false;
        for (int32_t x = raster_viewport.clip_x0 + 1; x <= raster_viewport.clip_x1; ++x) {
            if (At(x, y) != 0) {
                r.last = x;
                if (!any) {
                    r.first = x;
                    any = true;
                }
            }
        }
        return r;
    }
    // First and last scanline with any covered pixel; first > last when none.
    std::pair<int32_t, int32_t> Rows()
    {
        int32_t first = 1, last = 0;
        bool any = false;
        for (int32_t y = raster_viewport.clip_y0; y <= raster_viewport.clip_y1; ++y) {
            const row_span_t r = Row(y);
            if (r.first <= r.last) {
                last = y;
                if (!any) {
                    first = y;
                    any = true;
                }
            }
        }
        return {first, last};
    }
};

TEST_F(CoverageTest, ListedTriangles)
{
    const struct {
        const char* name;
        screen_vertex_t v[3];
        int32_t first_row, last_row;
    } cases[] = {
        {"pointed top off the scanline", {{0, 0.5f}, {-10, 10}, {10, 10}}, 1, 10},
        {"pointed top on scanline 0 covers no column there", {{0, 0}, {-10, 10}, {10, 10}}, 1, 10},
        {"flat top; its pointed bottom row 10 is empty", {{0, 0}, {5, 10}, {10, 0}}, 0, 9},
        {"bottom just below a scanline", {{0, 0.5f}, {-10, 10.99f}, {10, 10.99f}}, 1, 10},
    };
    for (const auto& c : cases) {
        frame.assign(frame.size(), 0);
        Draw({c.v[0], c.v[1], c.v[2]});
        const auto rows = Rows();
        EXPECT_EQ(rows.first, c.first_row) << c.name;
        EXPECT_EQ(rows.second, c.last_row) << c.name;
    }
}

TEST_F(CoverageTest, ColumnsOfThePointedTriangle)
{
    Draw({{0, 0.5f}, {-10, 10}, {10, 10}});
    // Scanline 1: edges at x = -/+ 10 * 0.5 / 9.5, covering column 0 alone.
    // Scanline 10 lies on the bottom edge, -10 < c <= 10, but both edge x
    // values arrive there by repeated addition rounded downward, so the
    // span is one column to the left.
    const row_span_t top = Row(1);
    EXPECT_EQ(top.first, 0);
    EXPECT_EQ(top.last, 0);
    const row_span_t bottom = Row(10);
    EXPECT_EQ(bottom.first, -10);
    EXPECT_EQ(bottom.last, 9);
    EXPECT_EQ(Row(9).first, -8);
    EXPECT_EQ(Row(9).last, 8);
}

TEST_F(CoverageTest, WindingsAndDegenerates)
{
    const struct {
        const char* name;
        std::initializer_list<screen_vertex_t> v;
        bool drawn;
    } cases[] = {
        {"flat top, left chain on the left", {{0, 0}, {5, 10}, {10, 0}}, true},
        {"flat top listed the other way", {{0, 0}, {10, 0}, {5, 10}}, false},
        {"all on one y", {{0, 5}, {5, 5}, {10, 5}}, false},
        {"all on one x", {{3, 0}, {3, 5}, {3, 10}}, false},
        {"quadrilateral", {{0, 0}, {-5, 5}, {0, 10}, {5, 5}}, true},
    };
    for (const auto& c : cases) {
        frame.assign(frame.size(), 0);
        Draw(c.v);
        EXPECT_EQ(CountNonZero() > 0, c.drawn) << c.name;
    }
}

TEST_F(CoverageTest, SharedVerticalEdgeBelongsToTheLeftPolygon)
{
    Draw({{0, 0}, {0, 10}, {5, 10}, {5, 0}});
    EXPECT_EQ(Row(5).first, 1);
    EXPECT_EQ(Row(5).last, 5);
    frame.assign(frame.size(), 0);
    Draw({{5, 0}, {5, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(Row(5).first, 6);
    EXPECT_EQ(Row(5).last, 10);
}

TEST_F(CoverageTest, SharedHorizontalEdgeOnAScanlineIsDrawnByBoth)
{
    Draw({{0, 0}, {0, 5}, {10, 5}, {10, 0}});
    EXPECT_EQ(Rows().second, 5);
    frame.assign(frame.size(), 0);
    Draw({{0, 5}, {0, 10}, {10, 10}, {10, 5}});
    EXPECT_EQ(Rows().first, 5);
}

// Texture coordinates follow the gradients of the first edges: with v equal
// to x in texels, every covered pixel reads the texel of its own column.
TEST_F(RasterTest, GradientsFromTheFlatTopAndThePointedTop)
{
    std::vector<uint32_t> columns(4 * 256);
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i] = static_cast<uint32_t>(i % 256) | 0x100;
    }
    const struct {
        const char* name;
        screen_vertex_t v[3];
    } cases[] = {{"flat top", {{0, 0}, {50, 100}, {100, 0}}}, {"pointed top", {{64, 0}, {0, 64}, {128, 64}}}};
    for (const auto& c : cases) {
        frame.assign(frame.size(), 0);
        tex_pair_t uv[3];
        for (int k = 0; k < 3; ++k) {
            uv[k] = {0, c.v[k].x * UV_SCALE};
        }
        ZoDrawPolyNoZ(frame.data(), 3, c.v, uv, 256, 4, columns.data());
        int checked = 0;
        for (int32_t y = 0; y <= 100; ++y) {
            for (int32_t x = 0; x <= 128; ++x) {
                if (At(x, y) != 0) {
                    EXPECT_EQ(At(x, y) & 0xFF, static_cast<uint32_t>(x)) << c.name << " " << x << "," << y;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 1000) << c.name;
    }
}

// Orders a triangle so that its left chain runs through increasing indices
// (negative area with y downward).
void Drawable(screen_vertex_t* t)
{
    const float cross = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    if (cross > 0) {
        std::swap(t[1], t[2]);
    }
}

// Signed distance-like test: which side of line a-b the point lies on.
double Side(screen_vertex_t a, screen_vertex_t b, double x, double y)
{
    return (double{b.x} - a.x) * (y - a.y) - (double{b.y} - a.y) * (x - a.x);
}

double DistanceToLine(screen_vertex_t a, screen_vertex_t b, double x, double y)
{
    const double len = std::hypot(double{b.x} - a.x, double{b.y} - a.y);
    return len > 0 ? std::fabs(Side(a, b, x, y)) / len : 0;
}

// Random triangles sharing an edge cover every pixel of their union once
// (no pixel twice anywhere; every pixel inside the union, away from its
// outer boundary, exactly once); a shared horizontal edge on a scanline
// would be drawn by both. Vertices are arbitrary floats: on a grid, pixels
// lying exactly on a slanted edge meet the downward-rounded edge sums and
// may fall to either side.
void CheckSharedEdgePairs(std::vector<uint32_t>& frame, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    auto pick = [&] {
        const float x = coord(rng);
        return screen_vertex_t{x, coord(rng)};
    };
    const std::vector<uint32_t> one(16, 0x00000001);
    int judged = 0;
    for (int pair = 0; pair < 300; ++pair) {
        const screen_vertex_t a = pick(), b = pick(), c = pick(), d = pick();
        const double sc = Side(a, b, c.x, c.y), sd = Side(a, b, d.x, d.y);
        if (!(sc * sd < 0) || (a.x == b.x && a.y == b.y)) {
            continue;  // not a pair on opposite sides of a proper edge
        }
        std::fill(frame.begin(), frame.end(), 0);
        screen_vertex_t t1[3] = {a, b, c}, t2[3] = {b, a, d};
        Drawable(t1);
        Drawable(t2);
        const tex_pair_t uv[3] = {{0, 0}, {0, 0}, {0, 0}};
        const float depth[3] = {1e8f, 1e8f, 1e8f};
        std::fill(raster_zbuffer, raster_zbuffer + TEST_W * TEST_H, 0);
        ZoDrawPolyAdd(frame.data(), 3, t1, uv, depth, 4, 4, one.data());
        ZoDrawPolyAdd(frame.data(), 3, t2, uv, depth, 4, 4, one.data());
        const bool horizontal_on_scanline = a.y == b.y && a.y == std::floor(a.y);
        for (int32_t y = -110; y <= 110; ++y) {
            for (int32_t x = -150; x <= 150; ++x) {
                const uint32_t count = frame[y * TEST_W + x + raster_viewport.centre];
                if (horizontal_on_scanline && y == static_cast<int32_t>(a.y) && count == 2) {
                    continue;
                }
                ASSERT_LE(count, 1u) << "pair " << pair << " pixel " << x << "," << y << " a " << a.x << "," << a.y
                                     << " b " << b.x << "," << b.y << " c " << c.x << "," << c.y << " d " << d.x << ","
                                     << d.y;
                // Inside the union, away from its outer boundary: exactly once.
                const double margin = 1e-3;
                auto inside = [&](screen_vertex_t p, screen_vertex_t q, screen_vertex_t r) {
                    const double s0 = Side(p, q, x, y), s1 = Side(q, r, x, y), s2 = Side(r, p, x, y);
                    const bool same = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
                    return same;
                };
                const bool in_union = inside(a, b, c) || inside(a, b, d);
                const bool near_outer = DistanceToLine(a, c, x, y) < margin || DistanceToLine(b, c, x, y) < margin ||
                                        DistanceToLine(a, d, x, y) < margin || DistanceToLine(b, d, x, y) < margin;
                const bool near_shared_end =
                    std::hypot(x - a.x, y - a.y) < margin || std::hypot(x - b.x, y - b.y) < margin;
                if (near_outer || near_shared_end) {
                    continue;
                }
                ASSERT_EQ(count, in_union ? 1u : 0u) << "pair " << pair << " pixel " << x << "," << y;
                judged += in_union ? 1 : 0;
            }
        }
    }
    EXPECT_GT(judged, 10000);
}

TEST_F(RasterTest, SharedEdgesCoverEachPixelOnce) { CheckSharedEdgePairs(frame, 1234); }

}  // namespace
