// Keyframe files from the fuzzer: loaded and, when they load, evaluated at
// times before, inside and after the path.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine3d/keyframes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static campath_t path;
    if (LoadKeyframesFromMemory(&path, std::span<const uint8_t>(data, size)))
        for (float t : {-1.0f, 0.0f, path.end * 0.5f, path.end, path.end + 10.0f}) EvalCamera(path, t);
    return 0;
}
