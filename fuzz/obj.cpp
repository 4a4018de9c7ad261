// Wavefront OBJ meshes from arbitrary bytes, imported by the scene builder
// as `obj` lines of a model (with and without a mapping and a scale), then
// checked as the engine would check the scene.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "temp_folder.h"
#include "tools/scene_desc.h"

namespace {

std::string dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dir = fuzz_temp::Make("vusk-fuzz-obj");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen((dir + "/fz.obj").c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* desc :
         {"model m\n  obj fz.obj\nend\n", "model m\n  obj fz.obj -2.5\n  mapping spherical 2 1\n  flip\nend\n"}) {
        scene_desc_t d;
        std::string error;
        if (ParseSceneDesc(desc, dir, d, error) && ValidateSceneDesc(d, error)) {
            WriteSceneFile(d);
        }
    }
    return 0;
}
