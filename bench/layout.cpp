// Page layout speed, beside one cross-fade pass over the page area in the
// same run (holding Right turns pages as fast as layout + fade allow):
//   layout/reading  every page of the sample issue in reading order (topic
//                   by topic, article by article, page by page), as the
//                   viewer lays them out, from an empty glyph cache, a fade
//                   pass between two pages; each iteration reads the issue
//                   once, and each page's median over the iterations counts.
//                   Reports the longest page (its name as the label) and the
//                   mean page against the median fade pass, and the glyphs
//                   the reading leaves in the cache. Each iteration then
//                   reads the issue again with the glyphs and pictures the
//                   first reading kept (again_*: turning back, or reopening
//                   an article). turn_* reads it once more as the viewer
//                   does: the page a turn shows (Right, or Down on an
//                   article's last page) was composed while the reader read
//                   the one before (untimed), and each topic's first page
//                   while the menu stood on it (Enter), so a turn costs what
//                   the viewer does between the key and the fade. The issue comes
//                   from $VUSK_MAGAZINE_DIR, else build/magazine, magazine
//                   or ../magazine (cmake --build build --target magazine).
//   BM_LayoutPage   one dense justified page (two fonts, bold runs, a
//                   picture) with a warm glyph cache, beside a fade pass and
//                   a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "gfx/pixel.h"
#include "gfx/xfade.h"
#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "mag/viewer.h"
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

namespace {

// The sample issue's folder, found before anything changes the working folder.
const std::string magazine_dir = [] {
    if (const char* dir = std::getenv("VUSK_MAGAZINE_DIR")) return std::filesystem::absolute(dir).string();
    for (const char* dir : {"build/magazine", "magazine", "../magazine"})
        if (std::filesystem::exists(std::string(dir) + "/vusk.dat")) return std::filesystem::absolute(dir).string();
    return std::string();
}();

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One page of the reading: its article's topic line and number, and the page.
struct page_ref_t {
    int topic_line, article, page;
    std::string name;
};

void ReadingOrder(benchmark::State& state)
{
    std::error_code ec;
    const std::filesystem::path old = std::filesystem::current_path(ec);
    if (magazine_dir.empty() || (std::filesystem::current_path(magazine_dir, ec), ec)) {
        state.SkipWithError("no sample issue (cmake --build build --target magazine)");
        return;
    }
    pfsetarchive("vusk.dat");
    CheckProcessor();
    std::vector<uint32_t> frame(size_t(_W) * _H, 0x00203040), old_page(size_t(_W) * (_H - 80), 0x00808080);
    if (!InitTextEngine() || !LoadConfig()) {
        state.SkipWithError("the sample issue's text engine or configuration does not start");
        return;
    }
    InitMenu();
    const int errors_before = AuaErrorCount();

    // The pages in reading order, found once.
    std::vector<page_ref_t> pages;
    article_t article;
    for (int t = 0; t < MenuTopicCount(); t++) {
        const int line = FindTopic(t);
        const char* group = cfg_lines[line].word2;
        for (int a = 0; a < CountEntries(group); a++) {
            if (!OpenArticle(a, group, &article)) continue;
            for (int p = 0; p < article.page_count; p++)
                pages.push_back({line, a, p, std::string(article.name) + " page " + std::to_string(p + 1)});
        }
    }
    FreeArticle(&article);

    using clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> cold(pages.size()), warm(pages.size()), turn(pages.size());
    std::vector<double> fades;
    int level = 0;
    auto read = [&](std::vector<std::vector<double>>& took) {
        int open_line = -1, open_article = -1;
        for (size_t k = 0; k < pages.size(); k++) {
            const page_ref_t& r = pages[k];
            const char* group = cfg_lines[r.topic_line].word2;
            if (r.topic_line != open_line || r.article != open_article) {
                OpenArticle(r.article, group, &article);
                open_line = r.topic_line;
                open_article = r.article;
            }
            // The furniture the viewer draws first leaves its font selected.
            DrawPageCounter(frame.data(), r.page + 1, article.page_count);
            DrawArticleList(frame.data(), r.article, group);
            article.page = r.page;
            const auto t0 = clock::now();
            LayoutPage(frame.data(), _W, _H, &article);
            benchmark::ClobberMemory();
            const auto t1 = clock::now();
            CrossFade(frame.data() + 20 * _W, old_page.data(), level, int(old_page.size()));
            level = (level + 10) & 255;
            benchmark::ClobberMemory();
            const auto t2 = clock::now();
            took[k].push_back(std::chrono::duration<double>(t1 - t0).count());
            fades.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        FreeArticle(&article);
    };
    // The viewer's reading: each page shown as a turn shows it, then the
    // page ahead composed while the reader reads.
    auto read_turning = [&](std::vector<std::vector<double>>& took) {
        int open_line = -1, open_article = -1;
        for (size_t k = 0; k < pages.size(); k++) {
            const page_ref_t& r = pages[k];
            const char* group = cfg_lines[r.topic_line].word2;
            const bool from_menu = r.topic_line != open_line;
            if (from_menu) ComposeTopicAhead(frame.data(), r.topic_line);  // the menu, the topic chosen
            const auto t0 = clock::now();
            if (from_menu || r.article != open_article) {
                if (!TakeArticleAhead(r.article, group, &article)) {
                    ForgetPageAhead();
                    OpenArticle(r.article, group, &article);
                }
                open_line = r.topic_line;
                open_article = r.article;
            }
            article.page = r.page;
            int links = 0;
            bool damaged = false;
            ShowArticlePage(frame.data(), &article, r.article, group, &links, &damaged);
            benchmark::ClobberMemory();
            const auto t1 = clock::now();
            CrossFade(frame.data() + 20 * _W, old_page.data(), level, int(old_page.size()));
            level = (level + 10) & 255;
            took[k].push_back(std::chrono::duration<double>(t1 - t0).count());
            ComposePageAhead(frame.data(), &article, r.article, group, CountEntries(group) - 1);
        }
        ForgetPageAhead();
        FreeArticle(&article);
    };
    for (auto _ : state) {
        EmptyGlyphCache();  // the reading starts cold
        EmptyPictureCache();
        read(cold);
        read(warm);  // again, with what the first reading kept
        EmptyGlyphCache();
        EmptyPictureCache();
        read_turning(turn);
    }
    const double fade = Median(fades);
    // The longest page's median and the mean of the pages' medians.
    auto longest_of = [&](const std::vector<std::vector<double>>& took, size_t* worst) {
        double longest = 0;
        for (size_t k = 0; k < pages.size(); k++) {
            if (took[k].empty()) continue;
            const double m = Median(took[k]);
            if (m > longest) {
                longest = m;
                *worst = k;
            }
        }
        return longest;
    };
    auto mean_of = [&](const std::vector<std::vector<double>>& took) {
        double total = 0;
        int n = 0;
        for (const auto& t : took)
            if (!t.empty()) {
                total += Median(t);
                n++;
            }
        return n == 0 ? 0 : total / n;
    };
    size_t worst = 0, worst_warm = 0, worst_turn = 0;
    const double longest = longest_of(cold, &worst), mean = mean_of(cold);
    const double longest_turn = longest_of(turn, &worst_turn), mean_turn = mean_of(turn);
    const double longest_warm = longest_of(warm, &worst_warm), mean_warm = mean_of(warm);
    const glyph_cache_stats_t cache = GlyphCacheStats();  // what one reading of the issue renders
    state.counters["glyphs"] = cache.used;
    state.counters["glyph_kib"] = double(cache.pixel_bytes) / 1024.0;
    state.counters["picture_kib"] = double(PictureCacheStats().pixel_bytes) / 1024.0;
    state.counters["pages"] = double(pages.size());
    state.counters["longest_us"] = longest * 1e6;
    state.counters["mean_us"] = mean * 1e6;
    state.counters["fade_us"] = fade * 1e6;
    state.counters["longest_per_fade"] = fade > 0 ? longest / fade : 0;
    state.counters["mean_per_fade"] = fade > 0 ? mean / fade : 0;
    state.counters["again_longest_us"] = longest_warm * 1e6;
    state.counters["again_longest_per_fade"] = fade > 0 ? longest_warm / fade : 0;
    state.counters["again_mean_per_fade"] = fade > 0 ? mean_warm / fade : 0;
    state.counters["turn_longest_us"] = longest_turn * 1e6;
    state.counters["turn_longest_per_fade"] = fade > 0 ? longest_turn / fade : 0;
    state.counters["turn_mean_per_fade"] = fade > 0 ? mean_turn / fade : 0;
    if (!pages.empty())
        state.SetLabel("longest: " + pages[worst].name + "; again: " + pages[worst_warm].name +
                       "; turn: " + pages[worst_turn].name);
    if (AuaErrorCount() != errors_before) state.SkipWithError("the sample issue's pages report errors");
    CloseTextEngine();
    std::filesystem::current_path(old, ec);
}
BENCHMARK(ReadingOrder)->Name("layout/reading")->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
