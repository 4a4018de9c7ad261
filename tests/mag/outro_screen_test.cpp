// The outro screen: timing by ticks, the fade and the music volume, the keys
// and force_exit.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/outro.h"
#include "mag/outro_screen.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tests/engine3d/fixtures.h"

using namespace fx;

namespace {

// What the frame hook does: advance the clock, press keys, close the window.
struct script_t {
    int step = 1;                 // ticks per frame
    std::vector<int> key_frames;  // frames after which a key is down
    int exit_frame = -1;          // frame after which the window is gone
    int frames = 0;               // frames presented
    std::vector<int> volumes;     // master volume after each frame
};
script_t* script = nullptr;

void Hook(int frame)
{
    script->frames = frame + 1;
    script->volumes.push_back(MasterVolume());
    ticks += script->step;
    for (int k : script->key_frames)
        if (k == frame) lastkey = 'A';
    if (frame == script->exit_frame) force_exit = 1;
}

class OutroScreenTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        saved_screen_ = screenbuf;
        screen_.assign(640 * 480, 0);
        for (int i = 0; i < 640 * 480; i++) screen_[i] = static_cast<uint32_t>(i);
        screenbuf = screen_.data();
        SetOutroFrameHook(Hook);
    }
    void TearDown() override
    {
        SetOutroFrameHook(nullptr);
        screenbuf = saved_screen_;
        force_exit = 0;
        lastkey = 0;
        FreeScene(&outro_scene);
        EngineTest::TearDown();
    }
    // outro_scene: one model whose track ends at `end` units, and a still camera.
    void MakeScene(float end)
    {
        bytes_t file = Header(0x200, 1);
        std::vector<std::vector<float>> track(6, std::vector<float>{0, 0});
        track.push_back({0, end});
        file.append(Object(OBJ_MODEL, NO_PARENT, ModelPayload(Square(20), {{0, 1, 2}}),
                           end > 0 ? track : std::vector<std::vector<float>>{}));
        ASSERT_EQ(LoadSceneFromMemory(&outro_scene, file.b), 1);
        path_spec_t p{{0}, {0}, {-100}, {0}, {0}, {0}, {0}, {0}, {0}};
        ASSERT_EQ(LoadKeyframesFromMemory(&outro_scene.camera, Keyframes(p).b), 1);
    }
    std::vector<uint32_t> screen_;
    uint32_t* saved_screen_ = nullptr;
};

TEST_F(OutroScreenTest, FadeAndKeys)
{
    struct row_t {
        const char* what;
        float end;
        int step;
        std::vector<int> keys;
        int exit_frame;
        int frames;
    } rows[] = {
        // The key after frame 3 starts the fade at tick 4; frame k is drawn
        // at tick k, and the level 2 (k - 4) passes 254 at frame 132.
        {"key starts the fade", 1000, 1, {3}, -1, 132},
        // The fade is timed by ticks: at 4 ticks a frame it is 128 ticks long too.
        {"fade at 4 ticks a frame", 1000, 4, {3}, -1, 36},
        {"second key ends it", 1000, 1, {3, 10}, -1, 11},
        // End below 51.2: the fade starts in the first pass (tick 0).
        {"short scene", 40, 1, {}, -1, 128},
        {"force_exit", 1000, 1, {}, 5, 6},
        {"no track: nothing to play", 0, 1, {}, -1, 0},
        // Undisturbed, end 100 units: the fade starts once less than 51.2
        // units are left, at frame 245 (t = 49.0), and passes 254 at frame 373.
        {"undisturbed", 100, 1, {}, -1, 373},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        MakeScene(r.end);
        script_t s;
        s.step = r.step;
        s.key_frames = r.keys;
        s.exit_frame = r.exit_frame;
        script = &s;
        ticks = 0;
        force_exit = 0;
        lastkey = 0;
        PlayOutro();
        EXPECT_EQ(s.frames, r.frames);
        EXPECT_EQ(lastkey, 0);
        if (r.frames == 132) {
            EXPECT_EQ(s.volumes[3], 64);     // before the fade
            EXPECT_EQ(s.volumes[5], 63);     // level 2
            EXPECT_EQ(s.volumes.back(), 0);  // level 254
        }
        FreeScene(&outro_scene);
    }
}

}  // namespace
