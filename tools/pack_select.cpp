#include "tools/pack_select.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <system_error>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "mag/config.h"
#include "mag/text.h"
#include "platform/paths.h"
#include "sound/sound.h"
#include "tools/aua_scan.h"
#include "tools/engine_tool.h"

namespace {

namespace fs = std::filesystem;

// The folders the magazine looks for loose files in, in its order (the
// archive's loose-file lookup).
constexpr const char* kLooseFolders[] = {"",        "tex/",   "lens/",     "spher2c/", "misc/", "spher/",
                                         "spherc/", "phong/", "hellenvc/", "hellenv/", "env/",  "vtx/"};

// The file the magazine finds for `name`, relative to the working folder;
// empty when there is none.
std::string FindLoose(const std::string& name)
{
    char path[1024];
    for (const char* folder : kLooseFolders)
        if (FindFileNoCase((std::string(folder) + name).c_str(), path, sizeof path)) return path;
    return {};
}

std::string ReadLoose(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(path.c_str(), &bytes) != PLAIN_READ_OK) return {};
    return std::string(bytes.begin(), bytes.end());
}

struct planner_t {
    pack_plan_t* plan;
    std::map<std::string, std::string> by_name;  // member name, lower case -> path
    std::set<std::string> noted;                 // lower-case names already in a list

    static std::string Key(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    }

    // A member when the file is there; else missing (unless optional).
    // Returns its path, empty when it is not there.
    std::string Member(const std::string& name, const std::string& named_by, bool optional = false)
    {
        if (name.empty()) return {};
        std::string path = FindLoose(name);
        if (path.empty()) {
            if (!optional && noted.insert(Key(name)).second) plan->missing.push_back({name, named_by});
            return {};
        }
        // A file found in a sub-folder is asked for by its bare name.
        std::string member = path.find('/') != std::string::npos ? name : path;
        if (by_name.emplace(Key(member), path).second) plan->members.push_back({member, path});
        return path;
    }

    void Loose(const std::string& name, const std::string& why, bool optional = false)
    {
        if (name.empty() || !noted.insert(Key(name)).second) return;
        if (FindLoose(name).empty()) {
            if (!optional) plan->missing.push_back({name, why});
            return;
        }
        plan->loose.push_back({FindLoose(name), why});
    }
};

// What an article names: pictures (members), the fonts the layout opens and
// files its links open.
void PlanArticle(planner_t& p, const std::string& file, std::set<std::string>* font_files)
{
    std::string path = FindLoose(file);
    std::string text = ReadLoose(path);
    ScanArticle(text, [&](const scan_item_t& it) {
        if (!it.is_tag) {
            if (it.visible >= 0) font_files->insert(FontFileName(it.style.family, it.style.bold, it.style.italic));
            return true;
        }
        if (it.Is(TAG_IMAGE) || it.Is(TAG_IMAGETRANS) || it.Is(TAG_IMAGEXY) || it.Is(TAG_IMAGEXYTRANS))
            p.Member(it.tag.arg[0], "a picture " + file + " shows");
        if (it.Is(TAG_LINK)) {
            std::string target = it.tag.arg[0];
            size_t colon = target.find(':');
            bool address = colon != std::string::npos && colon > 1;
            if (!target.empty() && !address && target[0] != '/' && target[0] != '-')
                p.Loose(target, "a link of " + file + " opens it with the desktop, from disk");
        }
        // The layout opens the font of the style a font, bold or italic tag
        // sets, words or none after it.
        if (it.inserted || it.Is(TAG_FONT) || it.Is(TAG_B) || it.Is(TAG_B_END) || it.Is(TAG_I) || it.Is(TAG_I_END) ||
            it.Is(TAG_BOLD) || it.Is(TAG_ITALIC))
            font_files->insert(FontFileName(it.style.family, it.style.bold, it.style.italic));
        return it.closed != 0;
    });
}

// The outro's textures: what the scene's faces name, as the engine loads
// them (NAME.bmp, else NAME.JPG).
void PlanScene(planner_t& p, const std::string& scene_path)
{
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(scene_path.c_str(), &bytes) != PLAIN_READ_OK) return;
    static zo3d_t scene;
    std::set<std::string> names;
    {
        stdout_capture_t quiet;  // the engine's own diagnostics: lint reports a scene that does not load
        InitEngine(640, 480);
        if (LoadSceneFromMemory(&scene, bytes))
            for (int i = 0; i < SceneCount(scene); i++) {
                const object3d_t& o = scene.objects[i];
                if (o.kind != OBJ_MODEL || !o.data) continue;
                const model_t* m = static_cast<const model_t*>(o.data);
                for (int k = 0; k < m->nfaces; k++)
                    for (const char* n : {m->faces[k].texname, m->faces[k].mapname})
                        if (n[0] && n[0] != '$') names.insert(n);
            }
        FreeScene(&scene);
        FreeEngine();
    }
    for (const std::string& n : names)
        if (p.Member(n + ".bmp", "a texture of the outro's scene", true).empty())
            p.Member(n + ".JPG", "a texture of the outro's scene");
}

}  // namespace

bool PlanMagazinePack(const std::string& dir, bool fonts, const std::string& skip, pack_plan_t* plan,
                      std::string* error)
{
    *plan = pack_plan_t{};
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    const fs::path skip_abs =
        skip.empty() ? fs::path() : fs::weakly_canonical(fs::absolute(PathFromText(skip), ec), ec);
    fs::current_path(PathFromText(dir), ec);
    if (ec) {
        *error = "cannot enter the folder: " + ec.message();
        return false;
    }
    pfsetarchive("");  // loose files only: an archive already there is what gets replaced
    StackheapInit(0);
    planner_t p;
    p.plan = plan;
    bool ok = true;
    std::string cfg_path = FindLoose("vusk.cfg");
    if (cfg_path.empty()) {
        *error = "no vusk.cfg: not a magazine folder (pack --all packs any folder)";
        ok = false;
    } else {
        p.Member("vusk.cfg", "");
        LoadConfigText(ReadLoose(cfg_path));
        for (const char* s : {sound_article, sound_page, sound_back}) p.Member(s, "an effect vusk.cfg names");
        for (const char* f : {"_full.jpg", "_help1.jpg", "_help2.jpg", "_topbar.jpg", "_clkfont.bmp"})
            p.Member(f, "a picture of the screens");
        p.Member("lens.bmp", "the outro's lens flare");
        p.Member("standard.bmp", "", true);
        p.Member("zs_mask.bmp", "", true);
        p.Member("vuskspac.pkf", "the outro's camera path");
        std::string scene = p.Member("vuskspac.p3d", "the outro's scene");
        if (!scene.empty()) PlanScene(p, scene);

        std::set<std::string> font_files = {"verdana.TTF", "verdanaB.TTF"};  // the menu and the article list
        std::set<std::string> topics;
        for (int i = 0; i < cfg_count; i++)
            if (SameNoCase(cfg_lines[i].word1, "topic")) topics.insert(planner_t::Key(cfg_lines[i].word2));
        for (int i = 0; i < cfg_count; i++) {
            const cfg_line_t& l = cfg_lines[i];
            if (SameNoCase(l.word1, "topic") || !topics.count(planner_t::Key(l.word1))) continue;
            if (!p.Member(l.word2, "an article vusk.cfg names").empty()) PlanArticle(p, l.word2, &font_files);
        }
        for (const std::string& f : font_files) {
            if (fonts)
                p.Member(f, "a font the magazine uses");
            else
                p.Loose(f, "a font: read loose beside vusk.dat (pack --fonts packs it instead)");
        }
        p.Loose(music_file, "the music module: the sound kit reads it from disk, never from the archive");
    }

    // Everything else in the folder is left out.
    std::set<std::string> used;
    for (const pack_member_t& m : plan->members) used.insert(m.path);
    for (const pack_note_t& n : plan->loose) used.insert(n.name);
    std::map<std::string, int> folders;
    for (fs::recursive_directory_iterator it(".", ec), end; ok && !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = TextFromPath(it->path().lexically_relative(".").generic_u8string());
        if (used.count(rel) || (!skip_abs.empty() && fs::weakly_canonical(fs::absolute(it->path()), ec) == skip_abs))
            continue;
        size_t slash = rel.find('/');
        if (slash == std::string::npos)
            plan->left_out.push_back(rel);
        else
            folders[rel.substr(0, slash + 1)]++;
    }
    for (const auto& [folder, count] : folders)
        plan->left_out.push_back(folder + " (" + std::to_string(count) + (count == 1 ? " file)" : " files)"));
    std::sort(plan->left_out.begin(), plan->left_out.end());
    std::sort(plan->members.begin(), plan->members.end(),
              [](const pack_member_t& a, const pack_member_t& b) { return a.name < b.name; });
    fs::current_path(home, ec);
    return ok;
}
