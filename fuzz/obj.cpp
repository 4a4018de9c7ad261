// Wavefront OBJ meshes from arbitrary bytes, imported by the scene builder
// as `obj` lines of a model (with and without a mapping and a scale), then
// checked as the engine would check the scene.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/scene_desc.h"

namespace {

std::string dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const support::temp_folder_t folder("vusk-fuzz-obj");  // removed at exit
    if (!folder.made()) abort();
    dir = folder.path().string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!support::WriteFile(dir + "/fz.obj", std::span<const uint8_t>(data, size))) abort();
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
