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
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/png.h"

// Settles both paths first, loads the picture either from the named archive or from the picture's
// own folder, then writes the pixels as a colour or a grey PNG. Without an archive the working
// directory moves to the picture's folder, so the output path has to be made absolute before that.
// The pixel buffer belongs to this function from the load until StackheapFree.
int CmdImage(int argc, char** argv)
{
    tool_scope_t scope("image");
    static constexpr cli_option_t options[] = {{"-o", true}, {"--archive", true}, {"--8bit", false}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which picture?");
    const char* file = args.positional[0].c_str();
    const char *out = args.Get("-o"), *archive = args.Get("--archive");
    const bool eight_bit = args.Has("--8bit");

    namespace fs = std::filesystem;
    std::error_code ec;
    // Without -o the PNG goes to the folder the tool was started in, not beside the picture:
    // "art/pic.jpg" is cut to "pic.jpg", becomes "pic.png" and is then made absolute.
    const fs::path out_path =
        fs::absolute(out ? PathFromText(out) : PathFromText(file).filename().replace_extension(".png"), ec);
    std::string name = file;
    if (archive) {
        if (!pfsetarchive(TextFromPath(fs::absolute(PathFromText(archive), ec)).c_str()))
            return ToolFail(std::string("cannot open archive '") + archive + "'");
    } else {
        // Data files are looked up relative to the working directory, as the
        // magazine does: work from the file's folder, with no archive.
        pfsetarchive("");
        const fs::path path = PathFromText(file);
        // A bare name such as "pic.bmp" has no parent path and is already relative to the right
        // folder; changing to an empty path would fail.
        if (path.has_parent_path()) {
            fs::current_path(path.parent_path(), ec);
            if (ec) return ToolFail("no folder '" + TextFromPath(path.parent_path()) + "'");
        }
        // The folder is now the working directory, so only the last part may be looked up.
        // Messages keep using the path as typed.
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
    if (!pixels) return ToolFail("cannot load '" + std::string(file) + "': " + ImageProblem());
    if (const char* warning = PictureNameProblem(name.c_str()))
        ToolSay("warning: '" + std::string(file) + "': " + warning);

    // The writer follows the pixel size, which starts at 4 and which LoadBMP8 can change through
    // its pointer, not the --8bit flag. The cast and the bytes read per pixel therefore match the
    // buffer.
    const int written =
        bytes_per_pixel == 1
            ? WritePNGGray(TextFromPath(out_path).c_str(), static_cast<const uint8_t*>(pixels), width, height)
            : WritePNG(TextFromPath(out_path).c_str(), static_cast<const uint32_t*>(pixels), width, height);
    StackheapFree(pixels);
    if (!written) return ToolFail("cannot write '" + TextFromPath(out_path) + "'");
    std::printf("%s: %d x %d%s -> %s\n", file, width, height, bytes_per_pixel == 1 ? " (8-bit indices)" : "",
                TextFromPath(out_path).c_str());
    return 0;
}
