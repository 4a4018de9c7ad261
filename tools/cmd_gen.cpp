// vusk-tool gen: builds the sample issue's generated assets.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/gen.h"

namespace {

int Usage()
{
    std::fputs("usage: vusk-tool gen music OUT.xm\n"
               "       vusk-tool gen sfx article|page|back OUT.wav\n"
               "       vusk-tool gen text IN.aua OUT.aua\n"
               "       vusk-tool gen images OUTDIR\n",
               stderr);
    return 1;
}

}  // namespace

int CmdGen(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const char* what = argv[1];
    int ok = 0;
    if (!std::strcmp(what, "music") && argc == 3)
        ok = GenMusic(argv[2]);
    else if (!std::strcmp(what, "sfx") && argc == 4)
        ok = GenSfx(argv[2], argv[3]);
    else if (!std::strcmp(what, "text") && argc == 4)
        ok = GenText(argv[2], argv[3]);
    else if (!std::strcmp(what, "images") && argc == 3)
        ok = GenImages(argv[2]);
    else
        return Usage();
    return ok ? 0 : 1;
}
