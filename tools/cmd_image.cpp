// vusk-tool image: loads a picture exactly as the magazine would and writes it
// as a PNG, so an editor sees what the reader will see.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "platform/paths.h"
#include "tools/commands.h"
#include "tools/png.h"

namespace {

constexpr const char* kUsage =
    "usage: vusk-tool image FILE [-o OUT.png] [--archive ARCHIVE] [--8bit]\n"
    "  FILE       a file on disk, or with --archive a member name (loose files in\n"
    "             the working directory and its sub-folders win, as in the magazine)\n"
    "  -o OUT     the PNG to write (default: FILE's name with .png, here)\n"
    "  --8bit     load as an 8-bit BMP (mask or texture): indices as a gray PNG\n";

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vusk-tool image: %s\n", text.c_str());
    return 1;
}

}  // namespace

int CmdImage(int argc, char** argv)
{
    const char* file = nullptr;
    const char* out = nullptr;
    const char* archive = nullptr;
    bool eight_bit = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-o" || arg == "--archive") && i + 1 < argc) {
            (arg == "-o" ? out : archive) = argv[++i];
        } else if (arg == "--8bit") {
            eight_bit = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg[0] != '-' && !file) {
            file = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!file) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path out_path =
        fs::absolute(out ? PathFromText(out) : PathFromText(file).filename().replace_extension(".png"), ec);
    std::string name = file;
    if (archive) {
        if (!pfsetarchive(TextFromPath(fs::absolute(PathFromText(archive), ec)).c_str()))
            return Fail(std::string("cannot open archive '") + archive + "'");
    } else {
        // Data files are looked up relative to the working directory, as the
        // magazine does: work from the file's folder, with no archive.
        pfsetarchive("");
        const fs::path path = PathFromText(file);
        if (path.has_parent_path()) {
            fs::current_path(path.parent_path(), ec);
            if (ec) return Fail("no folder '" + TextFromPath(path.parent_path()) + "'");
        }
        name = TextFromPath(path.filename());
    }

    StackheapInit(0);
    int32_t width = 0, height = 0, bytes_per_pixel = 4;
    void* pixels = nullptr;
    if (eight_bit) {
        pixels = LoadBMP8(name.c_str(), &width, &height, &bytes_per_pixel);
    } else {
        const bitmap_t bitmap = LoadBitmap32(name.c_str());
        pixels = bitmap.pixels;
        width = bitmap.width;
        height = bitmap.height;
    }
    if (!pixels) return Fail("cannot load '" + std::string(file) + "': " + ImageProblem());
    if (const char* warning = PictureNameProblem(name.c_str()))
        std::fprintf(stderr, "vusk-tool image: warning: '%s': %s\n", file, warning);

    const int written =
        bytes_per_pixel == 1
            ? WritePNGGray(TextFromPath(out_path).c_str(), static_cast<const uint8_t*>(pixels), width, height)
            : WritePNG(TextFromPath(out_path).c_str(), static_cast<const uint32_t*>(pixels), width, height);
    StackheapFree(pixels);
    if (!written) return Fail("cannot write '" + TextFromPath(out_path) + "'");
    std::printf("%s: %d x %d%s -> %s\n", file, width, height, bytes_per_pixel == 1 ? " (8-bit indices)" : "",
                TextFromPath(out_path).c_str());
    return 0;
}
