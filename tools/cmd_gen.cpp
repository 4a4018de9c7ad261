// vusk-tool gen: builds an issue's generated assets.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gen.h"

int CmdGen(int argc, char** argv)
{
    if (argc < 2)
        return UsageError("gen", "what to make?");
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
        ok = GenImages(argv[2], o);
    } else {
        return UsageError("gen", "'" + what + "' with " + std::to_string(argc - 2) + " argument(s) is not something gen makes");
    }
    return ok ? 0 : 1;
}
