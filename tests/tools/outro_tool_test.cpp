// vusk-tool outro and camera: the scene times they accept.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/imagefile.h"
#include "tools/scene_desc.h"

namespace {

// A particle system (stepped up to each frame's time) and a short camera path.
constexpr const char* kDesc = R"(
model ground
  plane 100 80 2 2
end
particle sparks
  type 4
  count 20
  at 0 5 0
  dir 0 1 0
end
camera
  key 0 0 10 -100
  key 30 0 20 -80
  target 0 0 0 0
end
)";

TEST(OutroTool, TimesMustBeFiniteNumbers)
{
    struct Case {
        const char* list;
        int ok;
    } cases[] = {
        {"0,12.5,3", 1}, {"1e30", 1},   {"-5", 0}, {"0,-3", 0}, {"nan", 0},
        {"inf", 0},      {"1,-inf", 0}, {"", 0},   {"1,", 0},   {"x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<float> times;
        std::vector<std::string> texts;
        EXPECT_EQ(ParseTimes(c.list, &times, &texts), c.ok);
    }
}

// A frame asked for far past the end used to step the particles towards it
// 0.2 units at a time: for ever once the float sum stopped growing.
TEST(OutroTool, HugeTimeStepsParticlesOnlyToTheEnd)
{
    const support::temp_folder_t dir("vusk_outro_tool_test", true);

    scene_desc_t d;
    std::string error;
    ASSERT_TRUE(ParseSceneDesc(kDesc, ".", d, error)) << error;
    ASSERT_TRUE(ValidateSceneDesc(d, error)) << error;
    ASSERT_TRUE(support::WriteFile("t.p3d", WriteSceneFile(d)));
    ASSERT_TRUE(support::WriteFile("t.pkf", WriteKeyframeFile(d)));
    const std::vector<uint32_t> glow(16 * 16, 0x808080);
    ASSERT_EQ(WriteBMP24("lens.bmp", glow.data(), 16, 16), 1);

    std::fesetround(FE_DOWNWARD);
    const char* argv[] = {"outro", "--at", "1e30", "-o", "out", "--scene", "t.p3d", "--keys", "t.pkf"};
    const int status = CmdOutro(int(std::size(argv)), const_cast<char**>(argv));
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists("out/outro-1e30.png"));
}

}  // namespace
