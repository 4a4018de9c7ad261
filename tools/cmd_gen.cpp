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
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    bool all = true;
    char path[1024];
    for (const font_source_t& f : kIssueFonts) all = all && FindFileNoCase(f.name, path, sizeof path);
    if (all) return GenImages(out_dir, o);
    const fs::path out = fs::absolute(out_dir, ec), home = fs::current_path(ec);
    // A folder no other run has: create_directory says whether it made it.
    fs::path temp;
    std::random_device random;
    for (int tries = 0; temp.empty() && tries < 100; tries++) {
        fs::path t = fs::temp_directory_path(ec) / ("vusk-gen-images-" + std::to_string(random()));
        if (!ec && fs::create_directory(t, ec)) temp = t;
    }
    if (temp.empty()) {
        std::fprintf(stderr, "gen images: cannot make a folder for the fonts\n");
        return 0;
    }
    int ok = GenFonts(temp.string().c_str());
    if (ok && chdir(temp.string().c_str()) == 0) {
        ok = GenImages(out.string().c_str(), o);
        fs::current_path(home, ec);
    }
    fs::remove_all(temp, ec);
    return ok;
}

}  // namespace

int CmdGen(int argc, char** argv)
{
    if (argc < 2) return UsageError("gen", "what to make?");
    const std::string what = argv[1];
    int ok = 0;
    if (what == "music" && (argc == 3 || (argc == 4 && !std::strcmp(argv[3], "--short")))) {
        ok = GenMusic(argv[2], argc == 4);
    } else if (what == "sfx" && argc == 4) {
        ok = GenSfx(argv[2], argv[3]);
    } else if (what == "text" && argc == 4) {
        ok = GenText(argv[2], argv[3]);
    } else if (what == "fonts" && argc == 3) {
        ok = GenFonts(argv[2]);
    } else if (what == "images" && argc >= 3) {
        images_opts_t o;
        for (int i = 3; i < argc; i++) {
            const std::string a = argv[i];
            if ((a == "--title" || a == "--date") && i + 1 < argc)
                (a == "--title" ? o.title : o.date) = argv[++i];
            else if (a == "--shared")
                o.shared_only = true;
            else
                return UsageError("gen", "images: unexpected argument '" + a + "'");
        }
        // Typed as UTF-8; set in Latin-1, as everything the magazine shows.
        for (std::string* text : {&o.title, &o.date}) {
            std::vector<uint8_t> latin1;
            int bad_line = 0;
            if (!ConvertArticleText(*text, latin1, bad_line))
                return UsageError("gen", "images: '" + *text + "' has characters outside Latin-1");
            text->assign(latin1.begin(), latin1.end());
        }
        ok = ImagesWithFonts(argv[2], o);
    } else {
        return UsageError(
            "gen", "'" + what + "' with " + std::to_string(argc - 2) + " argument(s) is not something gen makes");
    }
    return ok ? 0 : 1;
}
