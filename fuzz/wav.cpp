// LoadSfx's WAV parsing, then the effect played through the mixer: any bytes
// must give a clean 0 or a playable effect, never an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/stackheap.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int heap = StackheapInit(0);
    (void)heap;
    InitSoundOffline();
    sfx_t effect;
    if (LoadSfxBytes(effect, std::span<const uint8_t>(data, size))) {
        StartMusicFile("");
        PlaySfx(effect);
        std::vector<int16_t> out(512 * SOUND_CHANNELS);
        RenderSound(out);
        StopMusic();
    }
    CloseSound();
    FreeSfx(effect);
    return 0;
}
