// vusk-tool proof: composes the magazine's screens headless and writes PNGs.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/proof.h"

namespace {

// Creates `dir` and its parents as needed.
bool MakeDirs(const std::string& dir)
{
    for (size_t pos = 1; pos <= dir.size(); pos++) {
        if (pos < dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int CmdProof(int argc, char** argv)
{
    bool menu_only = false;
    const char* out = ".";
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--menu"))
            menu_only = true;
        else if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else
            return UsageError("proof", std::string("unexpected argument '") + argv[i] + "'");
    }
    // The output folder is named from where the tool was started, before the
    // magazine folder becomes the working directory.
    if (!MakeDirs(out)) {
        std::fprintf(stderr, "proof: cannot create '%s'\n", out);
        return 1;
    }
    char outdir[PATH_MAX];
    if (!realpath(out, outdir)) {
        std::fprintf(stderr, "proof: cannot resolve '%s'\n", out);
        return 1;
    }
    if (!ProofOpenMagazine(dir)) {
        ProofCloseMagazine();
        return 1;
    }
    int status = 0;
    int menus = ProofMenu(outdir);
    if (menus < 0) status = 1;
    if (status == 0 && !menu_only) {
        int pages = ProofArticles(outdir);
        if (pages < 0) status = 1;
    }
    ProofCloseMagazine();
    return status;
}
