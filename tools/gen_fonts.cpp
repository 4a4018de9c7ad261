// The fonts an issue uses: the three DejaVu families from Debian's
// fonts-dejavu-core and fonts-dejavu-extra, under the names the magazine asks
// for (a family name and the suffixes B, I and Z for bold, italic, bold italic).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/gen.h"

const font_source_t kIssueFonts[12] = {
    {"verdana.TTF", "DejaVuSans.ttf"},
    {"verdanaB.TTF", "DejaVuSans-Bold.ttf"},
    {"verdanaI.TTF", "DejaVuSans-Oblique.ttf"},
    {"verdanaZ.TTF", "DejaVuSans-BoldOblique.ttf"},
    {"serif.TTF", "DejaVuSerif.ttf"},
    {"serifB.TTF", "DejaVuSerif-Bold.ttf"},
    {"serifI.TTF", "DejaVuSerif-Italic.ttf"},
    {"serifZ.TTF", "DejaVuSerif-BoldItalic.ttf"},
    {"mono.TTF", "DejaVuSansMono.ttf"},
    {"monoB.TTF", "DejaVuSansMono-Bold.ttf"},
    {"monoI.TTF", "DejaVuSansMono-Oblique.ttf"},
    {"monoZ.TTF", "DejaVuSansMono-BoldOblique.ttf"},
};

int GenFonts(const char* out_dir)
{
    namespace fs = std::filesystem;
    const char* env = std::getenv("VUSK_FONT_DIR");
    const fs::path from = PathFromText(env && *env ? env : "/usr/share/fonts/truetype/dejavu");
    for (const font_source_t& f : kIssueFonts) {
        std::error_code ec;
        // Removed first rather than overwritten: mingw-w64's std::filesystem
        // takes any two files for the same one (no inode numbers there).
        const fs::path to = PathFromText(out_dir) / f.name;
        fs::remove(to, ec);
        fs::copy_file(from / f.source, to, ec);
        if (ec) {
            ToolSay(TextFromPath(from / f.source) + ": " + ec.message() +
                    " (the fonts come from Debian's fonts-dejavu-core and fonts-dejavu-extra; VUSK_FONT_DIR "
                    "names another folder)");
            return 0;
        }
    }
    return 1;
}
