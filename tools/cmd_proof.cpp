// vusk-tool proof: composes the magazine's screens headless and writes PNGs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/proof.h"

namespace {

// Creates `dir` and its parents as needed.
bool MakeDirs(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(PathFromText(dir), ec);
    return std::filesystem::is_directory(PathFromText(dir), ec);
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
    std::error_code ec;
    const std::string resolved = TextFromPath(std::filesystem::canonical(PathFromText(out), ec));
    if (ec) {
        std::fprintf(stderr, "proof: cannot resolve '%s'\n", out);
        return 1;
    }
    const char* outdir = resolved.c_str();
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
