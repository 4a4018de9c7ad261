// Page layout speed: one dense justified page (two fonts, bold runs, a
// picture) laid out with a warm glyph cache, beside one cross-fade pass over
// the page area and a memcpy of the same bytes, in the same run. Holding
// Right turns pages as fast as layout + fade allow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "gfx/pixel.h"
#include "gfx/xfade.h"
#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/text.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int W = 640, H = 480;
constexpr int PAGE_PIXELS = W * (H - 80);  // the faded area

struct Setup {
    support::temp_folder_t dir{"vusk-bench", true};  // the working directory while the benchmarks run
    std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * H, 0x00203040);
    std::vector<uint32_t> old_page = std::vector<uint32_t>(size_t(PAGE_PIXELS), 0x00808080);
    std::vector<uint32_t> copy = std::vector<uint32_t>(size_t(PAGE_PIXELS), 0);
    article_t article;
    bool ok = false;

    Setup()
    {
        if (!dir.made()) return;
        const char* faces[][2] = {{"DejaVuSans.ttf", "verdana.TTF"},
                                  {"DejaVuSans-Bold.ttf", "verdanaB.TTF"},
                                  {"DejaVuSerif.ttf", "serif.TTF"},
                                  {"DejaVuSerif-Bold.ttf", "serifB.TTF"},
                                  {"DejaVuSans-Oblique.ttf", "verdanaI.TTF"}};
        for (auto& f : faces)
            if (!support::CopyDejaVu(f[0], f[1])) return;
        WritePicture("pic.bmp", 120, 90);
        CheckProcessor();  // as start-up does: the packed pixel paths
        InitTextEngine();
        InitFont(frame.data(), W, H);
        if (!SetFont("verdana", 0, 0)) return;

        std::string text =
            "<center><size 20><font serif><b>A dense page of justified text\r\n</b><br>"
            "<size 10><font verdana><br><aj><image pic.bmp>";
        const char* words[] = {"The",    "rasteriser", "receives", "faces", "in",         "camera", "space,",
                               "and",    "turns",      "each",     "into",  "horizontal", "runs",   "of",
                               "pixels", "called",     "spans,",   "which", "a",          "filler", "paints."};
        for (int i = 0; i < 420; i++) {
            if (i % 37 == 5) text += "<b>";
            text += words[i % 21];
            if (i % 37 == 7) text += "</b>";
            if (i % 53 == 10) text += "<font serif>";
            if (i % 53 == 20) text += "<font verdana>";
            text += (i % 60 == 59) ? "\r\n<br><br>" : " ";
        }
        if (!LoadArticleText("bench.aua", {(const uint8_t*)text.data(), text.size()}, &article)) return;
        article.left = 20;
        article.top = 50;
        article.right = W - 20;
        article.bottom = H - 80;
        int before = AuaErrorCount();
        LayoutPage(frame.data(), W, H, &article);  // warms the glyph cache
        ok = AuaErrorCount() == before;
    }

    static void WritePicture(const char* name, int w, int h)
    {
        support::WriteFile(
            name, support::BmpFile(
                      {.width = w, .height = h, .bits = 24, .pad = 0x80, .pixel = [](int, int) { return 0x808080u; }}));
    }
};

Setup& S()
{
    static Setup setup;
    return setup;
}

void BM_LayoutPage(benchmark::State& state)
{
    Setup& s = S();
    if (!s.ok) {
        state.SkipWithError("set-up failed (fonts or article)");
        return;
    }
    for (auto _ : state) {
        InitFont(s.frame.data(), W, H);
        SetFont("verdana", 0, 0);
        LayoutPage(s.frame.data(), W, H, &s.article);
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE_PIXELS * 4);
}
BENCHMARK(BM_LayoutPage);

void BM_CrossFadePass(benchmark::State& state)
{
    Setup& s = S();
    int level = 0;
    for (auto _ : state) {
        CrossFade(s.frame.data() + 20 * W, s.old_page.data(), level, PAGE_PIXELS);
        level = (level + 10) & 255;
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE_PIXELS * 4);
}
BENCHMARK(BM_CrossFadePass);

void BM_MemcpyPageArea(benchmark::State& state)
{
    Setup& s = S();
    for (auto _ : state) {
        std::memcpy(s.copy.data(), s.frame.data() + 20 * W, size_t(PAGE_PIXELS) * 4);
        benchmark::DoNotOptimize(s.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE_PIXELS * 4);
}
BENCHMARK(BM_MemcpyPageArea);

}  // namespace
