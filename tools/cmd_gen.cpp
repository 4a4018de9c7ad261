// vusk-tool gen: builds an issue's generated assets.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "data/archive.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gen.h"

namespace {

namespace fs = std::filesystem;

// The lettering is set with the magazine's text output, which reads the
// issue's fonts from the working folder. Where they are not all there (gen
// images run on its own), they are copied as gen fonts does into a folder
// of the run's own, worked in and removed afterwards.
int ImagesWithFonts(const char* out_dir, const images_opts_t& o)
{
    made_folders_t made;
    if (!made.Make(PathFromText(out_dir))) {
        ToolSay(std::string("cannot create '") + out_dir + "'");
        return 0;
    }
    std::error_code ec;
    bool all = true;
    char path[1024];
    for (const font_source_t& f : kIssueFonts) all = all && FindFileNoCase(f.name, path, sizeof path);
    int ok = 0;
    if (all) {
        ok = GenImages(out_dir, o);
    } else {
        const fs::path out = fs::absolute(PathFromText(out_dir), ec), home = fs::current_path(ec);
        // A folder no other run has: create_directory says whether it made it.
        fs::path temp;
        std::random_device random;
        for (int tries = 0; temp.empty() && tries < 100; tries++) {
            fs::path t = fs::temp_directory_path(ec) / ("vusk-gen-images-" + std::to_string(random()));
            if (!ec && fs::create_directory(t, ec)) temp = t;
        }
        if (temp.empty()) {
            ToolSay("cannot make a folder for the fonts");
            return 0;
        }
        ok = GenFonts(TextFromPath(temp).c_str());
        if (ok) {
            fs::current_path(temp, ec);
            ok = !ec && GenImages(TextFromPath(out).c_str(), o);
            fs::current_path(home, ec);
        }
        fs::remove_all(temp, ec);
    }
    if (ok) made.Keep();
    return ok;
}

// One of gen's makers: its name, its words (after the name), and what it does.
struct maker_t {
    const char* name;
    int words;
    int (*run)(const cli_args_t& args);
};

int Music(const cli_args_t& a) { return GenMusic(a.positional[1].c_str(), a.Has("--short")); }
int Sfx(const cli_args_t& a) { return GenSfx(a.positional[1], a.positional[2].c_str()); }
int Text(const cli_args_t& a) { return GenText(a.positional[1].c_str(), a.positional[2].c_str()); }
int Fonts(const cli_args_t& a)
{
    made_folders_t made;
    if (!made.Make(PathFromText(a.positional[1]))) {
        ToolSay("cannot create '" + a.positional[1] + "'");
        return 0;
    }
    const int ok = GenFonts(a.positional[1].c_str());
    if (ok) made.Keep();
    return ok;
}
int Images(const cli_args_t& a)
{
    images_opts_t o;
    o.title = a.Get("--title", o.title.c_str());
    o.date = a.Get("--date", o.date.c_str());
    o.shared_only = a.Has("--shared");
    return ImagesWithFonts(a.positional[1].c_str(), o);
}

constexpr maker_t makers[] = {
    {"music", 1, Music}, {"sfx", 2, Sfx}, {"text", 2, Text}, {"images", 1, Images}, {"fonts", 1, Fonts},
};

}  // namespace

int CmdGen(int argc, char** argv)
{
    const std::string what = argc >= 2 ? argv[1] : "";
    const maker_t* maker = nullptr;
    for (const maker_t& m : makers)
        if (what == m.name) maker = &m;
    tool_scope_t scope(maker ? "gen " + what : std::string("gen"));
    if (!maker) return UsageError(what.empty() ? "what to make?" : "'" + what + "' is not something gen makes");
    static constexpr cli_option_t options[] = {
        {"--short", false}, {"--title", true}, {"--date", true}, {"--shared", false}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1 + maker->words, &args, &why)) return UsageError(why);
    if (int(args.positional.size()) != 1 + maker->words)
        return UsageError("wants " + std::to_string(maker->words) + (maker->words == 1 ? " word" : " words") +
                          " after '" + what + "'");
    for (const auto& [option, value] : args.given) {
        const bool fits = what == "music" ? option == "--short" : what == "images" && option != "--short";
        if (!fits) return UsageError(option + " is not for gen " + what);
    }
    if (what == "sfx" && !IsSfxKind(args.positional[1]))
        return UsageError("'" + args.positional[1] + "' is no effect: article, page or back");
    if (what == "images") {
        // Typed as UTF-8; set in Latin-1, as everything the magazine shows.
        for (const char* option : {"--title", "--date"}) {
            const char* text = args.Get(option);
            std::vector<uint8_t> latin1;
            int bad_line = 0;
            if (text && !ConvertArticleText(text, latin1, bad_line))
                return UsageError(std::string(option) + " '" + text + "' has characters outside Latin-1");
            if (text)
                for (auto& [name, value] : args.given)
                    if (name == option) value.assign(latin1.begin(), latin1.end());
        }
    }
    return maker->run(args) ? 0 : 1;
}
