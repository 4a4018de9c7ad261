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

// Checks the command line and every time before touching the file, then reads the whole keyframe
// file into memory, evaluates the path once for each time and prints one row per time in the order
// of the list. Bad arguments end in UsageError, an unreadable or unloadable file in ToolFail. The
// table starts only after the load has succeeded, so neither failure prints any part of it.
int CmdCamera(int argc, char** argv)
{
    tool_scope_t scope("camera");
    static constexpr cli_option_t options[] = {{"--at", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    const char* path = args.positional.empty() ? nullptr : args.positional[0].c_str();
    const char* at = args.Get("--at");
    std::vector<float> times;
    std::vector<std::string> texts;
    if (!path || !at) return UsageError(!path ? "which keyframe file?" : "--at wants the times");
    if (!ParseTimes(at, &times, &texts))
        return UsageError(std::string("--at '") + at + "': times are finite numbers, 0 or more");
    std::vector<uint8_t> file;
    if (ReadPlainFile(path, &file) != PLAIN_READ_OK) return ToolFail(std::string("cannot read ") + path);
    static campath_t camera;
    if (!LoadKeyframesFromMemory(&camera, file)) return ToolFail(std::string(path) + " does not load");
    std::printf("%s: %d camera keys, %d target keys, end %g\n", path, static_cast<int>(camera.camkeys),
                static_cast<int>(camera.tgtkeys), camera.end);
    std::printf("%10s %12s %12s %12s %10s %10s %10s\n", "t", "-x", "-y", "-z", "pitch", "yaw", "roll");
    // The row's label comes from texts[i] and its values from times[i], so the loop needs
    // ParseTimes to fill both vectors in step.
    for (std::size_t i = 0; i < times.size(); i++) {
        track6_t c = EvalCamera(camera, times[i]);
        std::printf("%10s %12.4f %12.4f %12.4f %10.5f %10.5f %10.5f\n", texts[i].c_str(), c[0], c[1], c[2], c[3], c[4],
                    c[5]);
    }
    return 0;
}
