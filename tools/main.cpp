// vusk-tool: the magazine maker's command-line kit.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace {

struct command_t {
    const char* name;
    int (*run)(int, char**);
    const char* help;
};

constexpr command_t commands[] = {
    {"pack", CmdPack, "pack [-o FILE] DIR       pack a folder into an archive (default vusk.dat)"},
    {"list", CmdList, "list FILE                list an archive's members"},
    {"extract", CmdExtract, "extract FILE [-C DIR] [NAME...]  write archive members to disk"},
    {"lzrw3", CmdLzrw3, "lzrw3 compress|decompress IN OUT  raw LZRW3 blocks"},
    {"image", CmdImage, "image FILE [-o OUT.png] [--archive F] [--8bit]  load an image as the magazine does"},
    {"play", CmdPlay, "play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx F.wav]  render music offline"},
    {"proof", CmdProof, "proof [--menu] [-o DIR] [--dir DIR]  render the magazine's screens to PNG"},
    {"lint", CmdLint, "lint [--dir DIR]         check the configuration and every article"},
    {"scene", CmdScene, "scene FILE.p3d | scene build DESC -o OUT.p3d [--keys OUT.pkf]"},
    {"camera", CmdCamera, "camera FILE.pkf --at T[,T...]  print the camera path at scene times"},
    {"outro", CmdOutro, "outro [--dir D] --at T[,T...] -o DIR  render outro frames to PNG"},
    {"gen", CmdGen, "gen ...                  generate the sample issue's assets"},
    {"texture", CmdTexture, "texture ...              generate procedural textures"},
};

void Usage(FILE* to)
{
    std::fputs("usage: vusk-tool COMMAND [ARGS...]\n\ncommands:\n", to);
    for (const command_t& c : commands)
        std::fprintf(to, "  %s\n", c.help);
}

}  // namespace

int CmdNotYet(const char* name)
{
    std::fprintf(stderr, "vusk-tool: '%s' is not available in this build\n", name);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        Usage(stdout);
        return argc < 2 ? 1 : 0;
    }
    for (const command_t& c : commands)
        if (!std::strcmp(argv[1], c.name))
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "vusk-tool: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 1;
}
