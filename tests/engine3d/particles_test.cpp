// Particle systems: emission and steps, palettes, drawing against the depth
// buffer, and an emitter that follows its track.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine3d/particles.h"
#include "engine3d/pipeline.h"
#include "fixtures.h"
#include "raster/raster.h"

using namespace fx;

namespace {

constexpr int W = 640;

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

class ParticleTest : public EngineTest {
protected:
    std::vector<particle_t> items = std::vector<particle_t>(8);
    partsys_t sys{};

    void Make(int kind, int count)
    {
        sys = partsys_t{};
        sys.kind = kind;
        sys.count = count;
        sys.items = items.data();
        std::srand(1);
        InitParticles(&sys);
    }
    // Draws with the identity camera into a cleared frame and depth buffer.
    void Draw()
    {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
        SetCamera(0, 0, 0, 0, 0, 0);
        DrawParticles(frame.data(), &sys);
    }
    int Lit() const
    {
        int n = 0;
        for (uint32_t p : frame) n += (p & 0xFFFFFF) != 0;
        return n;
    }
};

TEST_F(ParticleTest, DrawnOnlyInFrontOfTheNearLimitAndOnScreen)
{
    struct {
        float x, y, z;
        bool drawn;
    } cases[] = {
        {0, 0, 100, true},       {0, 0, 5.5f, true},  {0, 0, 5.0f, false},  // not beyond 5.0
        {0, 0, 4.9f, false},     {0, 0, -100, false},                       // behind the camera
        {400, 0, 100, false},                                               // off screen to the right
        {0, 0.2f, 100, true},    {-99, 0, 100, true},  // sx = trunc(3.2) = 3, inside 1 < sx < W - 1
        {-99.5f, 0, 100, false},                       // sx = trunc(1.6) = 1, on the border
    };
    for (const auto& c : cases) {
        Make(0, 1);
        items[0] = particle_t{{c.x, c.y, c.z}, {0, 0, 0}, 200};
        Draw();
        EXPECT_EQ(Lit() > 0, c.drawn) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(ParticleTest, GlowIsCentreAndFourNeighboursAboveTheDepthPixel)
{
    // A "Test" particle of life 30: palette[30] in the centre, palette[0]
    // (black) around it; the centre is one row above the projected pixel.
    Make(0, 1);
    items[0] = particle_t{{0, 0, 100}, {0, 0, 0}, 30};
    Draw();
    EXPECT_EQ(sys.palette[0], 0u);
    EXPECT_NE(sys.palette[30], 0u);
    EXPECT_EQ(At(320, 239), sys.palette[30]);
    EXPECT_EQ(Lit(), 1);

    // Life 200: the neighbours take palette[150].
    items[0].life = 200;
    Draw();
    EXPECT_EQ(At(320, 239), sys.palette[200]);
    for (auto [x, y] : {std::pair{319, 239}, {321, 239}, {320, 238}, {320, 240}})
        EXPECT_EQ(At(x, y), sys.palette[150]) << x << "," << y;
    EXPECT_EQ(Lit(), 5);
}

TEST_F(ParticleTest, HiddenBehindWhatIsDrawnNearer)
{
    Make(0, 1);
    items[0] = particle_t{{0, 0, 100}, {0, 0, 0}, 200};
    // q = (2^22 / 100) >> 4 = 2621; the entry at the projected pixel decides.
    for (auto [entry, drawn] : {std::pair{2620, true}, {2621, false}, {40000, false}}) {
        std::fill(frame.begin(), frame.end(), 0);
        ZoClearZBuffer();
        raster_zbuffer[240 * W + 320] = static_cast<uint16_t>(entry);
        SetCamera(0, 0, 0, 0, 0, 0);
        DrawParticles(frame.data(), &sys);
        EXPECT_EQ(Lit() > 0, drawn) << entry;
    }
}

TEST_F(ParticleTest, TwoParticlesOnOnePixelSaturate)
{
    Make(0, 2);
    items[0] = particle_t{{0, 0, 100}, {0, 0, 0}, 255};
    items[1] = items[0];
    Draw();
    EXPECT_EQ(sys.palette[255], Rgb(250, 250, 170));
    EXPECT_EQ(At(320, 239), 0xFFFFFFu);
}

TEST_F(ParticleTest, LifeOfOneIsReEmittedWithoutMoving)
{
    Make(0, 2);
    sys.origin[0] = 50;
    items[0] = particle_t{{1000, 1000, 1000}, {1, 1, 1}, 1};
    items[1] = particle_t{{1000, 1000, 1000}, {1, 2, 3}, 5};
    StepParticles(&sys);
    // Re-emitted around the origin (o + R(10)), with a new life, not moved.
    EXPECT_GE(items[0].pos[0], 50.0f);
    EXPECT_LT(items[0].pos[0], 60.0f);
    EXPECT_GE(items[0].pos[1], 0.0f);
    EXPECT_LT(items[0].pos[1], 10.0f);
    EXPECT_LT(items[0].life, 250);
    // The other one moved by its velocity and lost one life.
    EXPECT_EQ(items[1].pos[0], 1001.0f);
    EXPECT_EQ(items[1].pos[2], 1003.0f);
    EXPECT_EQ(items[1].life, 4);
}

TEST_F(ParticleTest, InitLeavesEveryLifeAtZero)
{
    Make(2, 8);
    for (const particle_t& p : items) EXPECT_EQ(p.life, 0);
    // The first step re-emits all of them.
    StepParticles(&sys);
    for (const particle_t& p : items) EXPECT_GE(p.life, 0);
}

TEST_F(ParticleTest, FirePaletteAndLives)
{
    Make(3, 8);
    // Only entries 0..99 are set; entry 99 is the hot end.
    EXPECT_EQ(sys.palette[99], Rgb(200, 200, 255));
    EXPECT_EQ(sys.palette[60], Rgb(102, 102, 255)) << "entry 99 - 39: trunc(200 - 97.5)";
    for (int i = 0; i < 100; i++) EXPECT_NE(sys.palette[i], 0u) << i;
    for (int i = 100; i < 256; i++) EXPECT_EQ(sys.palette[i], 0u) << i;
    // Lives stay below 100 over many emissions.
    int most = 0;
    for (int step = 0; step < 500; step++) {
        StepParticles(&sys);
        for (const particle_t& p : items) most = std::max(most, static_cast<int>(p.life));
    }
    EXPECT_LE(most, 99);
    // Lives up to 50 glow with palette[0] around the centre.
    for (int life : {1, 30, 50, 51, 99}) {
        items[0] = particle_t{{0, 0, 100}, {0, 0, 0}, life};
        sys.count = 1;
        Draw();
        EXPECT_EQ(At(321, 239), sys.palette[std::max(life - 50, 0)]) << life;
    }
}

TEST_F(ParticleTest, RampsNeverReachTheirEnd)
{
    struct {
        int kind;
        uint32_t first, last;
    } cases[] = {
        {5, Rgb(0, 0, 0), Rgb(254, 63, 63)},    // Red: (0,0,0) -> (255,64,64) over 256
        {6, Rgb(0, 0, 0), Rgb(63, 254, 63)},    // Green
        {7, Rgb(0, 0, 0), Rgb(63, 63, 254)},    // Blue
        {8, Rgb(64, 0, 0), Rgb(254, 207, 63)},  // Expl: (64,0,0) -> (255,208,64)
        {4, Rgb(255, 0, 0), Rgb(3, 251, 3)},    // Color: the last of four ramps of 64
    };
    for (const auto& c : cases) {
        Make(c.kind, 1);
        EXPECT_EQ(sys.palette[0], c.first) << partnames[c.kind];
        EXPECT_EQ(sys.palette[255], c.last) << partnames[c.kind];
    }
}

TEST_F(ParticleTest, UnknownKindEmitsAndDrawsNothing)
{
    Make(9, 1);
    for (uint32_t c : sys.palette) EXPECT_EQ(c, 0u);
    items[0] = particle_t{{0, 0, 100}, {1, 0, 0}, 0};
    StepParticles(&sys);
    EXPECT_EQ(items[0].pos[0], 0.0f);
    EXPECT_EQ(items[0].life, 0);
    Draw();
    EXPECT_EQ(Lit(), 0);
}

TEST_F(ParticleTest, EmitterFollowsItsTrack)
{
    // A "Color" system (o + R(5)) whose track moves it to x = 100.
    bytes_t particle;
    particle.i32(4).i32(4).f32(0).f32(0).f32(0).f32(0).f32(1).f32(0);  // kind, count, origin, dir
    bytes_t file = Header(0x200, 1);
    file.append(Object(OBJ_PARTICLE, NO_PARENT, particle, {{100}, {0}, {0}, {0}, {0}, {0}, {0}}));
    ASSERT_EQ(Load(file), 1) << out;
    SetupObjectTracks(&scene);
    UpdateParticles(&scene, 0, 0);
    const partsys_t* p = static_cast<const partsys_t*>(scene.objects[0].data);
    for (int i = 0; i < p->count; i++) {
        EXPECT_GE(p->items[i].pos[0], 100.0f);
        EXPECT_LT(p->items[i].pos[0], 105.0f);
    }
    // The stored origin is back in object space.
    EXPECT_EQ(p->origin[0], 0.0f);
    EXPECT_EQ(p->dir[1], 1.0f);
}

}  // namespace
