// The outro's frames timed on every rasteriser code path there is, in the
// same way on Linux and in the browser, for the web build's figures beside
// the desktop's (scripts/bench-web runs both and prints the ratios). Reads
// the magazine in the working folder (in the browser the page's issue),
// renders the frames of the scene times given (default: every tenth of the
// first minute) in rounds that take each path in turn, and prints per path
// the median of the rounds:
//   outro PATH: MS ms a frame (FPS frames per second), N frames
// Particles are not stepped: only the frame's drawing is timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "raster/raster.h"

namespace {

constexpr int ROUNDS = 7;
constexpr double ROUND_SECONDS = 0.4;  // each path, each round
constexpr int W = 640, H = 480;

std::vector<float> Times(int argc, char** argv)
{
    std::vector<float> times;
    for (int i = 1; i < argc; ++i) times.push_back(std::strtof(argv[i], nullptr));
    if (times.empty())
        for (int t = 0; t < 600; t += 60) times.push_back(float(t) / 10);
    return times;
}

}  // namespace

int main(int argc, char** argv)
{
    pfsetarchive("vusk.dat");
    StackheapInit(0);
    static zo3d_t scene;
    if (!InitEngine(W, H) || !LoadScene(&scene, "vuskspac.p3d") || !LoadKeyframes(&scene.camera, "vuskspac.pkf")) {
        std::fprintf(stderr, "outro timing: the outro does not load here\n");
        return 1;
    }
    SetupObjectTracks(&scene);
    const std::vector<float> times = Times(argc, argv);
    std::vector<uint32_t> frame(size_t(W) * H);
    std::vector<raster_path_t> paths;
    for (raster_path_t p : {raster_path_t::Plain, raster_path_t::Sse2, raster_path_t::Avx2})
        if (RasterPathSupported(p)) paths.push_back(p);
    std::vector<std::vector<double>> ms(paths.size());
    std::vector<int> frames(paths.size());
    using clock = std::chrono::steady_clock;
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t k = 0; k < paths.size(); ++k) {
            SetRasterPath(paths[k]);
            int n = 0;
            const clock::time_point start = clock::now();
            double seconds = 0;
            while (seconds < ROUND_SECONDS || n < int(times.size())) {
                RenderOutroFrame(frame.data(), &scene, times[size_t(n) % times.size()]);
                ++n;
                seconds = std::chrono::duration<double>(clock::now() - start).count();
            }
            ms[k].push_back(1000 * seconds / n);
            frames[k] += n;
        }
    }
    for (size_t k = 0; k < paths.size(); ++k) {
        std::sort(ms[k].begin(), ms[k].end());
        const double median = ms[k][ms[k].size() / 2];
        std::printf("outro %s: %.3f ms a frame (%.1f frames per second), %d frames\n", RasterPathName(paths[k]), median,
                    1000 / median, frames[k]);
    }
    std::fflush(stdout);
    FreeScene(&scene);
    FreeEngine();
    return 0;
}
