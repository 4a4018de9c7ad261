// vusk-tool camera FILE.pkf --at T[,T...]: the camera path at scene times,
// as the six values the outro hands to SetCamera.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "engine3d/keyframes.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"

int CmdCamera(int argc, char** argv)
{
    const char* path = nullptr;
    const char* at = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--at") && i + 1 < argc)
            at = argv[++i];
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            return UsageError("camera", std::string("unexpected argument '") + argv[i] + "'");
    }
    std::vector<float> times;
    std::vector<std::string> texts;
    if (!path || !at) return UsageError("camera", !path ? "which keyframe file?" : "--at wants the times");
    if (!ParseTimes(at, &times, &texts))
        return UsageError("camera", std::string("--at '") + at + "': times are finite numbers, 0 or more");
    std::vector<uint8_t> file;
    if (ReadPlainFile(path, &file) != PLAIN_READ_OK) {
        std::fprintf(stderr, "vusk-tool camera: cannot read %s\n", path);
        return 1;
    }
    static campath_t camera;
    if (!LoadKeyframesFromMemory(&camera, file)) {
        std::fprintf(stderr, "vusk-tool camera: %s does not load\n", path);
        return 1;
    }
    std::printf("%s: %d camera keys, %d target keys, end %g\n", path, static_cast<int>(camera.camkeys),
                static_cast<int>(camera.tgtkeys), camera.end);
    std::printf("%10s %12s %12s %12s %10s %10s %10s\n", "t", "-x", "-y", "-z", "pitch", "yaw", "roll");
    for (std::size_t i = 0; i < times.size(); i++) {
        track6_t c = EvalCamera(camera, times[i]);
        std::printf("%10s %12.4f %12.4f %12.4f %10.5f %10.5f %10.5f\n", texts[i].c_str(), c[0], c[1], c[2], c[3], c[4],
                    c[5]);
    }
    return 0;
}
