// Scene files from the fuzzer: loaded, validated, rendered once when they
// load, and freed. The engine starts in a temporary folder holding only the
// lens sprite, so texture names resolve to nothing and every face gets the
// standard texture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <span>
#include <string>
#include <vector>

#include "data/archive.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/pipeline.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "raster/raster.h"

namespace {

constexpr int W = 160, H = 120;  // a small frame keeps the runs fast
char start_dir[] = "/tmp/fuzz-scene-XXXXXX";

void RemoveStartDir()
{
    std::remove((std::string(start_dir) + "/lens.bmp").c_str());
    rmdir(start_dir);
}

bool Start()
{
    if (!mkdtemp(start_dir) || chdir(start_dir) != 0)
        return false;
    std::atexit(RemoveStartDir);
    // A 4 x 4 24-bit BMP: 54-byte header, then 4 rows of 12 bytes.
    uint8_t bmp[54 + 48] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                            4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
    std::memset(bmp + 54, 0x80, 48);
    if (FILE* f = std::fopen("lens.bmp", "wb")) {
        std::fwrite(bmp, 1, sizeof bmp, f);
        std::fclose(f);
    }
    pfsetarchive("none.dat");
    return InitEngine(W, H) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    static zo3d_t scene;
    static std::vector<uint32_t> frame(W * H);
    if (!started)
        return 0;
    if (LoadSceneFromMemory(&scene, std::span<const uint8_t>(data, size))) {
        float end = SetupObjectTracks(&scene);
        std::memset(&scene.camera, 0, sizeof scene.camera);
        scene.camera.camkeys = scene.camera.tgtkeys = 1;
        scene.camera.z[0] = -100.0f;
        for (float t : {0.0f, end * 0.5f}) {
            std::memset(frame.data(), 0, frame.size() * 4);
            ZoClearZBuffer();
            RenderScene(frame.data(), &scene, t, EvalCamera(scene.camera, t));
        }
    }
    FreeScene(&scene);
    return 0;
}
