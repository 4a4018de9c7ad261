// Scene files from the fuzzer: loaded, validated, rendered twice when they
// load (with particles stepped in between), and freed. The engine starts in a
// folder holding a texture or map of every kind the loader looks for
// (scene_folder.h), so inputs reach the bump set-up, light maps and shadows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "data/archive.h"
#include "engine3d/keyframes.h"
#include "engine3d/particles.h"
#include "engine3d/pipeline.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "raster/raster.h"
#include "scene_folder.h"

namespace {

constexpr int W = 160, H = 120;  // a small frame keeps the runs fast

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = fuzz_folder::StartEngine("fuzz-scene", W, H);
    static zo3d_t scene;
    static std::vector<uint32_t> frame(W * H);
    if (!started) return 0;
    if (LoadSceneFromMemory(&scene, std::span<const uint8_t>(data, size))) {
        float end = SetupObjectTracks(&scene);
        std::memset(&scene.camera, 0, sizeof scene.camera);
        scene.camera.camkeys = scene.camera.tgtkeys = 1;
        scene.camera.z[0] = -100.0f;
        for (float t : {0.0f, end * 0.5f}) {
            std::memset(frame.data(), 0, frame.size() * 4);
            ZoClearZBuffer();
            RenderScene(frame.data(), &scene, t, EvalCamera(scene.camera, t));
            for (int i = 0; i < SceneCount(scene); i++)
                if (scene.objects[i].kind == OBJ_PARTICLE) UpdateParticles(&scene, i, t);
        }
    }
    FreeScene(&scene);
    return 0;
}
