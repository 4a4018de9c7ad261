// Stereo separation of modules: a channel that a MOD pans hard to one side
// is heard at 70 % separation, as common players do, not on one side alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/stackheap.h"
#include "sound/sound.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

// A four-channel "M.K." module: one looped square sample, struck at row 0
// on `channel` only (channels 0 and 3 are left, 1 and 2 right).
std::vector<uint8_t> Mod(int channel)
{
    std::vector<uint8_t> m(20, 0);
    auto be16 = [&](uint32_t v) { support::PutBE16(m, v); };
    for (int s = 0; s < 31; ++s) {
        m.insert(m.end(), 22, 0);
        const bool used = s == 0;
        be16(used ? 64 : 0);  // length in words
        m.push_back(0);       // finetune
        m.push_back(used ? 64 : 0);
        be16(0);              // loop start
        be16(used ? 64 : 1);  // loop length
    }
    m.push_back(1);  // song length
    m.push_back(127);
    m.insert(m.end(), 128, 0);
    for (char c : std::string("M.K.")) m.push_back(uint8_t(c));
    for (int row = 0; row < 64; ++row)
        for (int ch = 0; ch < 4; ++ch) {
            const bool note = row == 0 && ch == channel;
            const uint32_t period = 428;
            m.push_back(note ? uint8_t(period >> 8) : 0);
            m.push_back(note ? uint8_t(period) : 0);
            m.push_back(note ? 0x10 : 0);  // sample 1, no effect
            m.push_back(0);
        }
    for (int i = 0; i < 128; ++i) m.push_back(uint8_t(int8_t(i % 16 < 8 ? 100 : -100)));
    return m;
}

TEST(ModuleSeparation, HardPannedChannelsKeepSeventyPercent)
{
    StackheapInit(0);
    const support::temp_folder_t dir("vusk_separation_test");
    struct case_t {
        int channel;
        bool left;
    };
    for (const case_t c : {case_t{0, true}, case_t{1, false}}) {
        SCOPED_TRACE(c.channel);
        const std::string path = (dir / "pan.mod").string();
        ASSERT_TRUE(support::WriteFile(path, Mod(c.channel)));
        ASSERT_EQ(InitSoundOffline(), 1);
        ASSERT_EQ(StartMusicPath(path.c_str()), 1);
        std::vector<int16_t> out(size_t(SOUND_RATE / 2) * SOUND_CHANNELS);
        RenderSound(out);
        StopMusic();
        CloseSound();
        double l = 0, r = 0;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            l += double(out[i]) * out[i];
            r += double(out[i + 1]) * out[i + 1];
        }
        const double near = std::sqrt(c.left ? l : r), far = std::sqrt(c.left ? r : l);
        ASSERT_GT(near, 0);
        // 70 % of a hard pan: the far side gets (1 - 0.7) / (1 + 0.7) of the near.
        EXPECT_NEAR(far / near, 0.3 / 1.7, 0.04);
    }
}

}  // namespace
