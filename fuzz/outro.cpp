// A scene file and its camera path from the fuzzer, loaded as start-up loads
// them and rendered as one outro frame. Input: the scene's length (4 bytes,
// little-endian), the scene file, then the keyframe file. The engine starts
// at the program's frame size in the scene fuzzers' folder (scene_folder.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "data/archive.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "scene_folder.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = fuzz_folder::StartEngine("fuzz-outro", _W, _H);
    static std::vector<uint32_t> frame(std::size_t{_W} * _H);
    if (!started || size < 4) return 0;
    uint32_t scene_len;
    std::memcpy(&scene_len, data, 4);
    const std::span<const uint8_t> rest(data + 4, size - 4);
    if (scene_len > rest.size()) scene_len = uint32_t(rest.size());
    zo3d_t* scene = &outro_scene;
    if (LoadSceneFromMemory(scene, rest.first(scene_len)) &&
        LoadKeyframesFromMemory(&scene->camera, rest.subspan(scene_len))) {
        const float end = SetupObjectTracks(scene);
        RenderOutroFrame(frame.data(), scene, end > scene->camera.end ? end * 0.5f : scene->camera.end * 0.5f);
    }
    FreeScene(scene);
    return 0;
}
