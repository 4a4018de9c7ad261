// vusk-tool lint: checks a magazine without drawing it: the configuration
// and what its lines name, and every page of every article laid out as the
// viewer lays it out, with every markup and layout error located by file,
// page and line.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/headless.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tools/commands.h"
#include "tools/proof.h"

namespace {

struct problem_t {
    std::string message;
    int offset;
};
std::vector<problem_t> collected;
size_t boxes_seen = 0;
constexpr int PAGE_AREA_END = _H - 60;  // first frame row below the page area
int problems = 0;
int warnings = 0;

void Collect(const char* message, int offset) { collected.push_back({message, offset}); }

int Usage()
{
    std::fputs("usage: vusk-tool lint [--dir DIR]\n"
               "  --dir DIR  the magazine folder (default: the working directory)\n",
               stderr);
    return 2;
}

bool SameWord(std::string_view a, std::string_view b) { return SameNoCase(a, b); }

// "where: text", counted as a problem (or a warning, which does not fail).
void Report(const std::string& where, const std::string& text, bool warning = false)
{
    std::printf("%s: %s%s\n", where.c_str(), warning ? "warning: " : "", text.c_str());
    (warning ? warnings : problems)++;
}

// Error boxes the platform logged since the last call (font engine errors,
// fatal reports), attributed to `where`.
void ReportBoxes(const std::string& where)
{
    const auto& boxes = HeadlessMessageBoxes();
    if (boxes.size() < boxes_seen) boxes_seen = 0;
    for (; boxes_seen < boxes.size(); boxes_seen++) {
        std::string text = boxes[boxes_seen].text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        Report(where, text);
    }
}

int LineOf(const article_t& a, int offset)
{
    if (offset < 0 || !a.text) return 0;
    int line = 1;
    for (int i = 0; i < offset && i < a.length; i++) line += a.text[i] == '\n';
    return line;
}

std::string Where(const article_t& a, int offset, int page)
{
    std::string where = a.name;
    int line = LineOf(a, offset);
    if (line > 0) {
        where += ':';
        where += std::to_string(line);
    }
    if (page >= 0) {
        where += ": page ";
        where += std::to_string(page);
    }
    return where;
}

// Reports the article errors collected so far; returns how many.
int ReportCollected(const article_t& a, int page)
{
    int n = int(collected.size());
    for (const problem_t& p : collected) Report(Where(a, p.offset, page), p.message);
    collected.clear();
    ReportBoxes(Where(a, -1, page));
    return n;
}

// Whether text[from, to) holds anything a reader would see: characters
// outside tags other than blanks and control bytes.
bool HasVisibleText(const article_t& a, int from, int to)
{
    for (int i = from; i < to && i < a.length; i++) {
        unsigned char c = a.text[i];
        if (c == '<') {
            while (i < to && i < a.length && a.text[i] != '>') i++;
            continue;
        }
        if (c > ' ') return true;
    }
    return false;
}

// The configuration file's lines, to give each table entry its line number.
struct cfg_file_t {
    std::vector<std::string> lines;
    std::vector<bool> used;

    void Read()
    {
        pFILE* f = pfopen("vusk.cfg", "rb");
        if (!f) return;
        std::string line;
        for (;;) {
            int c = pfgetc(f);
            bool end = c <= 0 && pfeof(f);
            if (end || c == '\n') {
                lines.push_back(line);
                line.clear();
                if (end) break;
            } else if (c != '\r') {
                line += char(c);
            }
        }
        pfclose(f);
        used.assign(lines.size(), false);
    }

    // "vusk.cfg:N" for the first unclaimed line that starts with the two words.
    std::string Where(const cfg_line_t& entry)
    {
        for (size_t i = 0; i < lines.size(); i++) {
            if (used[i]) continue;
            char w1[CFG_FIELD] = {}, w2[CFG_FIELD] = {};
            if (std::sscanf(lines[i].c_str(), "%63s %63s", w1, w2) != 2) continue;
            if (SameWord(w1, entry.word1) && std::strcmp(w2, entry.word2) == 0) {
                used[i] = true;
                return "vusk.cfg:" + std::to_string(i + 1);
            }
        }
        return "vusk.cfg";
    }
};

void CheckSounds(cfg_file_t& cfg)
{
    struct {
        const char* kind;
        const char* name;
    } sounds[] = {{"article", sound_article}, {"page", sound_page}, {"back", sound_back}};
    bool mixer = InitSoundOffline() == 1;
    for (const auto& s : sounds) {
        if (!*s.name) {
            Report("vusk.cfg", std::string("no \"!sound ") + s.kind + "\" line: start-up fails with sound on");
            continue;
        }
        cfg_line_t key{};
        std::snprintf(key.word1, sizeof key.word1, "!sound");
        std::snprintf(key.word2, sizeof key.word2, "%s", s.kind);
        std::string where = cfg.Where(key);
        pFILE* f = pfopen(s.name, "rb");
        if (!f) {
            Report(where, std::string("sound effect '") + s.name + "' not found");
            continue;
        }
        pfclose(f);
        sfx_t effect;
        if (mixer && !LoadSfx(effect, s.name))
            Report(where, std::string("sound effect '") + s.name + "' is not an 8-bit mono WAV");
        FreeSfx(effect);
    }
    if (mixer) CloseSound();
}

void CheckMusic(cfg_file_t& cfg)
{
    if (!*music_file) return;  // no music is allowed
    cfg_line_t key{};
    std::snprintf(key.word1, sizeof key.word1, "!music");
    std::snprintf(key.word2, sizeof key.word2, "main");
    char path[1024];
    if (!FindFileNoCase(music_file, path, sizeof path))
        Report(cfg.Where(key), std::string("music module '") + music_file + "' not found on disk");
}

// Files that no configuration line names but without which start-up fails
// and the magazine does not open: the flare picture the 3D engine starts
// with, and the outro's scene and camera path.
void CheckStartFiles()
{
    for (const char* name : {"lens.bmp", "vuskspac.p3d", "vuskspac.pkf"}) {
        pFILE* f = pfopen(name, "rb");
        if (f)
            pfclose(f);
        else
            Report(name, "not found: the magazine does not start without it");
    }
}

// Lays out every page of one article as the viewer does when the reader
// turns the pages from page 0. Returns the number of pages.
// A picture whose name says BMP and whose bytes say JPEG (or the other way
// round) loads, but only because the loader looks: warn.
void CheckPictureNames(const article_t& a)
{
    for (int i = 0; i < a.length; i++) {
        if (a.text[i] != '<') continue;
        const std::string_view rest(reinterpret_cast<const char*>(a.text) + i + 1, size_t(a.length - i - 1));
        const size_t close = rest.find('>');
        if (close == std::string_view::npos) break;
        tag_t tag;
        SplitTag(rest.substr(0, close), &tag);
        if (SameWord(tag.name, "image") || SameWord(tag.name, "imagetrans") || SameWord(tag.name, "imagexy") ||
            SameWord(tag.name, "imagexytrans"))
            if (const char* warning = PictureNameProblem(tag.arg[0]))
                Report(Where(a, i, -1), std::string("'") + tag.arg[0] + "': " + warning, true);
    }
}

int CheckArticle(article_t& a)
{
    CheckPictureNames(a);
    int errors = ReportCollected(a, -1);  // errors of the page scan
    if (errors > 0 || a.page_count == 0) return 0;
    if (a.dropped_newpage >= 0)
        Report(Where(a, a.dropped_newpage, AUA_MAX_PAGES - 1),
               "more than " + std::to_string(AUA_MAX_PAGES) + " pages: the rest stays on the last page");
    for (int p = 0; p < a.page_count; p++) {
        // The screen furniture leaves verdana, regular, selected.
        InitFont(pagebuf, _W, _H);
        SetFont("verdana", 0, 0);
        a.page = p;
        LayoutPage(pagebuf, _W, _H, &a);
        ReportCollected(a, p);
        const layout_outcome_t& o = LastLayoutOutcome();
        if (o.errors > 0) continue;
        int page_end = p + 1 < a.page_count ? a.page_start[p + 1] : a.length;
        if (o.overflow && HasVisibleText(a, o.stop_offset, page_end))
            Report(Where(a, o.stop_offset, p), "the text runs past the bottom; the rest of the page is not shown",
                   true);
        // The page area ends at frame row 420 (the help strip below it);
        // descenders reach 5 pixels under the baseline.
        if (!o.overflow && a.top + o.deepest_y + 5 > PAGE_AREA_END)
            Report(Where(a, -1, p), "the text reaches below the page area into the help strip", true);
        if (o.link_open) Report(Where(a, o.stop_offset, p), "a link is still open at the end of the page", true);
    }
    return a.page_count;
}

}  // namespace

int CmdLint(int argc, char** argv)
{
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else
            return Usage();
    }
    if (!ProofOpenMagazine(dir)) {
        ProofCloseMagazine();
        std::printf("lint: the magazine cannot be opened\n");
        return 1;
    }
    boxes_seen = HeadlessMessageBoxes().size();
    problems = warnings = 0;
    collected.clear();
    AuaSetErrorHook(Collect);

    cfg_file_t cfg;
    cfg.Read();
    CheckMusic(cfg);
    CheckSounds(cfg);
    CheckStartFiles();

    int topics = MenuTopicCount(), articles = 0, pages = 0;
    if (topics == 0) Report("vusk.cfg", "no topic lines: the menu has nothing to open");
    for (int t = 0; t < topics; t++) {
        const cfg_line_t& topic = cfg_lines[FindTopic(t)];
        std::string group = topic.word2;
        int count = CountEntries(group);
        if (count == 0) Report(cfg.Where(topic), "topic '" + group + "' has no articles");
        for (int n = 0; n < count; n++) {
            const cfg_line_t& entry = cfg_lines[FindEntry(n, group)];
            std::string where = cfg.Where(entry);
            article_t a;
            if (!OpenArticle(n, group.c_str(), &a)) {
                Report(where, std::string("article '") + entry.word2 + "' not found");
                collected.clear();
                continue;
            }
            articles++;
            pages += CheckArticle(a);
            FreeArticle(&a);
        }
    }
    ReportBoxes("vusk.cfg");
    AuaSetErrorHook(nullptr);
    ProofCloseMagazine();

    if (problems > 0) {
        std::printf("lint: %i problem%s, %i warning%s\n", problems, problems == 1 ? "" : "s", warnings,
                    warnings == 1 ? "" : "s");
        return 1;
    }
    std::string note = warnings ? " (" + std::to_string(warnings) + " warning" + (warnings == 1 ? ")" : "s)") : "";
    std::printf("lint: %i topics, %i articles, %i pages: no problems%s\n", topics, articles, pages, note.c_str());
    return 0;
}
