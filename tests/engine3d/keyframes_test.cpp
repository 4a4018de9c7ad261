// Splines, the camera path file and its evaluation, object tracks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/keyframes.h"
#include "engine3d/scene.h"
#include "fixtures.h"

using namespace fx;

namespace {

// Fits the coefficients for keys at times t with values y, then evaluates them at x. Both calls
// take their count from t, so y must be at least as long.
float Eval(const std::vector<float>& t, const std::vector<float>& y, float x)
{
    std::vector<spline_t> c(t.size());
    SplineSetup(static_cast<int>(t.size()), c.data(), t.data(), y.data());
    return SplineEval(static_cast<int>(t.size()), c.data(), t.data(), y.data(), x);
}

TEST(Spline, Values)
{
    struct row_t {
        std::vector<float> t, y;
        float x, want;
    } rows[] = {
        {{0, 4}, {0, 10}, 1, 2.5f},  // straight line between two keys
        {{0, 4}, {0, 10}, 4, 10},
        {{0, 4}, {0, 10}, 5, 10},  // holds after the last key
        {{0, 4}, {0, 10}, 1000, 10},
        {{0, 5}, {3, 8}, 0, 3},  // time 0 gives the first key exactly
        {{0}, {7}, -3, 7},       // one key at all times
        {{0}, {7}, 99, 7},
        {{0, 0}, {4, 9}, 0, 4},        // zero-length segment gives the first key
        {{0, 1, 2}, {0, 1, 0}, 1, 1},  // passes through every key
        {{0, 1, 2}, {0, 1, 0}, 2, 0},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x);
        EXPECT_FLOAT_EQ(Eval(r.t, r.y, r.x), r.want);
    }
    // With a count of zero the result is 0, and null arrays are acceptable.
    EXPECT_EQ(SplineEval(0, nullptr, nullptr, nullptr, 1), 0.0f);
    // Natural spline through (0,0) (1,1) (2,0): m1 = -3, so the midpoint of
    // segment 0 is 0.5 + (0.125 - 0.5) * -3 / 6 = 0.6875.
    EXPECT_NEAR(Eval({0, 1, 2}, {0, 1, 0}, 0.5f), 0.6875f, 1e-5);
}

// The expected angles run past pi: (-1, -1) gives pi + pi/4, not the -3pi/4 that atan2 would
// return. When a is zero the sign of b picks the side, and (-0, 0) falls to -pi/2.
TEST(Heading, Quadrants)
{
    const float pi = 3.14159265f;
    struct row_t {
        float a, b, want;
    } rows[] = {
        {0, 1, pi / 2}, {0, -1, -pi / 2}, {-0.0f, 0, -pi / 2}, {1, 1, pi / 4}, {-1, 0, pi}, {-1, -1, pi + pi / 4},
    };
    for (const row_t& r : rows) EXPECT_NEAR(Heading(r.a, r.b), r.want, 1e-6) << r.a << "," << r.b;
}

// Builds a path with one camera key at (x, y, z) and one target key at the origin, with zero roll
// and zero durations. The order of the lists is x, y, z, dur, tx, ty, tz, roll, tdur.
path_spec_t OnePoint(float x, float y, float z) { return {{x}, {y}, {z}, {0}, {0}, {0}, {0}, {0}, {0}}; }

TEST(Camera, LooksAtTarget)
{
    campath_t p;
    ASSERT_EQ(LoadKeyframesFromMemory(&p, Keyframes(OnePoint(0, 10, -100)).b), 1);
    track6_t c = EvalCamera(p, 3);
    // The first three values are the camera position negated: (0, 10, -100) comes back as (0, -10,
    // 100).
    EXPECT_EQ(c[0], -0.0f);
    EXPECT_EQ(c[1], -10.0f);
    EXPECT_EQ(c[2], 100.0f);
    // The pitch towards the target is -atan(10 / 100), about -0.0997.
    EXPECT_NEAR(c[3], -0.0997f, 1e-4);
    EXPECT_NEAR(c[4], 0.0f, 1e-6);
    EXPECT_EQ(c[5], 0.0f);
}

TEST(Camera, RollAndTimes)
{
    path_spec_t s{{0, 0, 0}, {0, 0, 0}, {-100, -50, -10}, {0, 10, 30}, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1.5f}, {0, 8}};
    campath_t p;
    ASSERT_EQ(LoadKeyframesFromMemory(&p, Keyframes(s).b), 1);
    // The file stores durations and the loader sums them into times: 0, 10, 30 become 0, 10, 40.
    EXPECT_EQ(p.time[2], 40.0f);
    EXPECT_EQ(p.ttime[1], 8.0f);
    EXPECT_EQ(p.end, 40.0f);
    // Roll runs on the target's times, not the camera's: time 4 is midway between target keys 0
    // and 8, so 0.5 and 1.5 give 1.0.
    EXPECT_FLOAT_EQ(EvalCamera(p, 4)[5], 1.0f);    // roll halfway between its keys
    EXPECT_FLOAT_EQ(EvalCamera(p, 100)[5], 1.5f);  // holds after the last key
    EXPECT_FLOAT_EQ(EvalCamera(p, 100)[2], 10.0f);

    // "ZOKF": no roll block, roll is 0 everywhere.
    ASSERT_EQ(LoadKeyframesFromMemory(&p, Keyframes(s, false).b), 1);
    for (float t : {0.f, 4.f, 8.f, 50.f}) EXPECT_EQ(EvalCamera(p, t)[5], 0.0f);
    // The target times must still load correctly when the roll block is absent.
    EXPECT_EQ(p.ttime[1], 8.0f);
}

TEST(Keyframes, RejectsMalformedFiles)
{
    path_spec_t ok = OnePoint(1, 2, 3);
    bytes_t truncated = Keyframes(ok);
    // One missing byte at the end is enough for the load to fail.
    truncated.b.pop_back();
    path_spec_t no_keys = ok;
    no_keys.x.clear();
    no_keys.y.clear();
    no_keys.z.clear();
    // The durations go too, so that all four camera lists agree on a count of zero.
    no_keys.dur.clear();
    path_spec_t many;
    for (int i = 0; i < 101; i++) {
        many.x.push_back(0);
        many.y.push_back(0);
        many.z.push_back(0);
        many.dur.push_back(1);
    }
    many.tx = {0};
    many.ty = {0};
    many.tz = {0};
    many.roll = {0};
    many.tdur = {0};
    // A duration of -1 would put the second key before the first.
    path_spec_t backwards{{0, 0}, {0, 0}, {0, 0}, {0, -1}, {0}, {0}, {0}, {0}, {0}};
    bytes_t big_target;  // camera fine, target count 1000
    // The data ends right after the count, so the expected message also shows that the count is
    // checked before any target key is read.
    big_target.str("ZOK2", 4).i32(1).f32(0).f32(0).f32(0).f32(0).i32(1000);

    struct row_t {
        const char* what;
        bytes_t file;
        const char* message;
    } rows[] = {
        {"other magic", bytes_t().str("ABCD", 4).i32(1), "bad type! [ABCD]\n"},
        {"truncated", truncated, "- keyframe file too short!\n"},
        {"empty", bytes_t(), "bad type! []\n"},
        {"no camera keys", Keyframes(no_keys), "- bad number of camera keys! (0)\n"},
        {"101 camera keys", Keyframes(many), "- bad number of camera keys! (101)\n"},
        {"1000 target keys", big_target, "- bad number of target keys! (1000)\n"},
        {"negative duration", Keyframes(backwards), "- bad key duration!\n"},
    };
    for (row_t& r : rows) {
        SCOPED_TRACE(r.what);
        campath_t p;
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadKeyframesFromMemory(&p, r.file.b), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message);
    }
    campath_t p;
    // A file that cannot be opened gives 0, like a malformed one.
    EXPECT_EQ(LoadKeyframes(&p, "/nonexistent/none.pkf"), 0);
}

class TrackTest : public EngineTest {};

TEST_F(TrackTest, ObjectTracksAndEndTime)
{
    bytes_t file = Header(0x200, 2);
    // Track of 3 keys: x goes 0, 10, 20 at times 0, 5, 15; b (yaw) constant 1.
    std::vector<std::vector<float>> track = {{0, 10, 20}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                             {1, 1, 1},   {0, 0, 0}, {0, 5, 10}};
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(4), {{0, 1, 2}}), track));
    file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(4), {{0, 1, 2}})));
    ASSERT_EQ(Load(file), 1) << out;
    // The end time is the sum of the track's durations, 0 + 5 + 10; the second object has no track
    // and adds nothing.
    EXPECT_EQ(SetupObjectTracks(&scene), 15.0f);
    track6_t v = EvalObjectTrack(scene.objects[0], 5);
    EXPECT_FLOAT_EQ(v[0], 10.0f);
    EXPECT_FLOAT_EQ(v[4], 1.0f);
    EXPECT_FLOAT_EQ(EvalObjectTrack(scene.objects[0], 99)[0], 20.0f);
    // An object without a track evaluates to six zeros.
    track6_t none = EvalObjectTrack(scene.objects[1], 5);
    for (float f : none) EXPECT_EQ(f, 0.0f);
}

}  // namespace
