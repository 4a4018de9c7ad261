// A reference frame: a perspective floor crossing the near plane, an affine
// ceiling, blended, added, fogged and wire faces over a checker texture. The
// picture was reviewed once by eye; its hash guards the exact arithmetic.
#include <cfenv>
#include <vector>

#include "raster/raster.h"
#include "raster_fixture.h"

namespace {

uint64_t Fnv1a(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int k = 0; k < 4; ++k) {
            h = (h ^ ((p >> (8 * k)) & 0xFF)) * 1099511628211ull;
        }
    }
    return h;
}

TEST(RasterReference, FrameHash)
{
    const int saved = std::fegetround();
    std::fesetround(FE_DOWNWARD);
    constexpr int W = 640, H = 480;
    std::vector<uint32_t> frame(W * H, 0x00102030);
    std::vector<uint16_t> z(W * H);
    SetViewport(W, H);
    raster_zbuffer = z.data();
    ZoClearZBuffer();
    std::vector<uint32_t> tex(256 * 256);
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            tex[r * 256 + c] = (((r / 32) + (c / 32)) & 1) ? 0x00E0E0E0 : (0x00000080 + (r << 16) + (c << 8));
        }
    }
    // A quad as two triangles, submitted in both windings (one of them is culled).
    auto quad = [&](camera_vertex_t a, camera_vertex_t b, camera_vertex_t c, camera_vertex_t d, float rep,
                    uint32_t flags) {
        const float s = 256 * rep;
        const camera_vertex_t t[4][3] = {{a, b, c}, {a, c, d}, {c, b, a}, {d, c, a}};
        const tex_pair_t uv[4][3] = {
            {{0, 0}, {s, 0}, {s, s}}, {{0, 0}, {s, s}, {0, s}}, {{s, s}, {s, 0}, {0, 0}}, {{0, s}, {s, s}, {0, 0}}};
        for (int k = 0; k < 4; ++k) {
            ZoDrawFace(frame.data(), 3, t[k], uv[k], tex.data(), 256, 256, flags);
        }
    };
    quad({-200, -40, 3}, {-200, -40, 400}, {200, -40, 400}, {200, -40, 3}, 4, 0);
    quad({-200, 60, 100}, {-200, 60, 400}, {200, 60, 400}, {200, 60, 100}, 4, FACE_AFFINE);
    quad({-60, -30, 150}, {-60, 30, 150}, {0, 30, 150}, {0, -30, 150}, 1, FACE_BLEND);
    quad({10, -30, 150}, {10, 30, 150}, {70, 30, 150}, {70, -30, 150}, 1, FACE_ADD);
    quad({-30, -10, 90}, {-30, 10, 90}, {30, 10, 90}, {30, -10, 90}, 1, FACE_FOG);
    quad({-120, -35, 120}, {-120, 35, 120}, {-70, 35, 120}, {-70, -35, 120}, 1, FACE_WIRE);
    quad({80, -35, 120}, {80, 35, 120}, {130, 35, 120}, {130, -35, 120}, 1, FACE_WIRE | FACE_AFFINE);
    raster_zbuffer = nullptr;
    std::fesetround(saved);
    EXPECT_EQ(Fnv1a(frame), 15948171934272747704ull);
}

}  // namespace
