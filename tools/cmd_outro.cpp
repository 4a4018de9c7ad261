// vusk-tool outro [--dir D] --at T[,T...] -o DIR [--scene F.p3d --keys F.pkf]:
// renders outro frames at scene times without a display, with the standard
// texture made from the menu screen as the outro finds it, into
// DIR/outro-<T>.png, and prints the frame rate the renderer reached.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/particles.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "mag/menu.h"
#include "platform/paths.h"
#include "shell/shell.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/png.h"
#include "tools/proof.h"

namespace {

// Particles step once per displayed frame; offline they step once per tick
// (0.2 units of scene time), as at a 50 Hz display.
constexpr float PARTICLE_STEP = 0.2f;
constexpr double MIN_TIMING_SECONDS = 1.0;  // the frame-rate measurement runs at least this long

void StepParticlesTo(zo3d_t* scene, float* now, float t)
{
    int count = SceneCount(*scene);
    bool any = false;
    for (int i = 0; i < count; i++) any = any || scene->objects[i].kind == OBJ_PARTICLE;
    for (; any && *now + PARTICLE_STEP <= t; *now += PARTICLE_STEP)
        for (int i = 0; i < count; i++)
            if (scene->objects[i].kind == OBJ_PARTICLE) UpdateParticles(scene, i, *now);
}

}  // namespace

int CmdOutro(int argc, char** argv)
{
    tool_scope_t scope("outro");
    static constexpr cli_option_t options[] = {
        {"--dir", true}, {"--at", true}, {"-o", true}, {"--scene", true}, {"--keys", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 0, &args, &why)) return UsageError(why);
    const char *dir = args.Get("--dir"), *at = args.Get("--at"), *outdir = args.Get("-o");
    const char *scene_file = args.Get("--scene"), *keys_file = args.Get("--keys");
    std::vector<float> times;
    std::vector<std::string> texts;
    if (!at || !outdir) return UsageError(!at ? "--at wants the times" : "-o wants the folder for the frames");
    if (!ParseTimes(at, &times, &texts))
        return UsageError(std::string("--at '") + at + "': times are finite numbers, 0 or more");
    // Paths given on the command line are taken before the magazine folder
    // becomes the working directory.
    std::error_code ec;
    std::filesystem::path out_path = std::filesystem::absolute(PathFromText(outdir), ec);
    std::vector<uint8_t> scene_bytes, keys_bytes;
    if (scene_file && ReadPlainFile(scene_file, &scene_bytes) != PLAIN_READ_OK)
        return ToolFail(std::string("cannot read ") + scene_file);
    if (keys_file && ReadPlainFile(keys_file, &keys_bytes) != PLAIN_READ_OK)
        return ToolFail(std::string("cannot read ") + keys_file);
    if (dir && !std::filesystem::is_directory(PathFromText(dir), ec))
        return ToolFail(std::string("cannot enter '") + dir + "': no such folder");
    made_folders_t made;
    if (!made.Make(out_path)) return ToolFail(std::string("cannot create '") + outdir + "'");

    bool magazine = ProofOpenMagazine(dir) == 1;
    std::vector<uint32_t> own_frame;
    if (magazine) {
        DrawMenuScreen(screenbuf, 0);  // the last screen before the outro
    } else {
        ProofCloseMagazine();  // what the failed open had started
        ToolSay("no magazine there; the standard texture stays plain");
        own_frame.assign(static_cast<std::size_t>(_W) * _H, 0);
    }
    uint32_t* frame = magazine ? screenbuf : own_frame.data();

    int status = 1;
    zo3d_t* scene = &outro_scene;
    if (!InitEngine(_W, _H)) {
        ToolSay("the 3D engine does not start (- can't init zo3d!)");
    } else if (!(scene_file ? LoadSceneFromMemory(scene, scene_bytes) : LoadScene(scene, "vuskspac.p3d"))) {
        ToolSay("the scene does not load");
    } else if (!(keys_file ? LoadKeyframesFromMemory(&scene->camera, keys_bytes)
                           : LoadKeyframes(&scene->camera, "vuskspac.pkf"))) {
        ToolSay("the keyframes do not load");
    } else {
        float end = SetupObjectTracks(scene);
        if (magazine) {
            auto* standard = static_cast<uint32_t*>(StackheapAlloc(sizeof(uint32_t) * 512 * 256));
            if (standard) ScreenToStandard(standard, frame);
        }
        std::printf("scene: %d objects, end %g, camera end %g\n", static_cast<int>(SceneCount(*scene)), end,
                    scene->camera.end);
        status = 0;
        float particle_time = 0.0f;
        // The outro stops at its end, so particles are never stepped past it:
        // a frame asked for later shows them as they were at the end (and a
        // huge time costs no more than the whole outro).
        const float step_limit = std::max(end, scene->camera.end);
        for (std::size_t i = 0; i < times.size() && status == 0; i++) {
            StepParticlesTo(scene, &particle_time, std::min(times[i], step_limit));
            RenderOutroFrame(frame, scene, times[i]);
            std::string png = TextFromPath(out_path / ("outro-" + texts[i] + ".png"));
            if (!WritePNG(png.c_str(), frame, _W, _H)) {
                ToolSay("cannot write " + png);
                status = 1;
            } else {
                std::printf("%s\n", png.c_str());
            }
        }
        // Frame rate: the requested times rendered over and over.
        using clock = std::chrono::steady_clock;
        auto start = clock::now();
        int frames = 0;
        double seconds = 0.0;
        while (status == 0 && (seconds < MIN_TIMING_SECONDS || frames < 10)) {
            RenderOutroFrame(frame, scene, times[frames % times.size()]);
            frames++;
            seconds = std::chrono::duration<double>(clock::now() - start).count();
        }
        if (status == 0)
            std::printf("renderer: %d frames in %.2f s, %.1f frames per second (%.2f ms a frame)\n", frames, seconds,
                        frames / seconds, 1000.0 * seconds / frames);
    }
    FreeScene(scene);
    FreeEngine();
    if (magazine) ProofCloseMagazine();
    if (status == 0) made.Keep();
    return status;
}
