// vusk-tool paginate FILE.aua [-o OUT] [--dir DIR]: page breaks where pages
// overflow, measured with the magazine's own layout, fonts and pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "data/bytes.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/gen.h"
#include "tools/paginate.h"
#include "tools/proof.h"

int CmdPaginate(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const char *file = nullptr, *out = nullptr, *dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else if (argv[i][0] != '-' && !file)
            file = argv[i];
        else
            return UsageError("paginate", std::string("unexpected argument '") + argv[i] + "'");
    }
    if (!file) return UsageError("paginate", "which article?");
    // Paths from the command line are taken before the magazine's folder
    // becomes the working directory.
    std::error_code ec;
    const fs::path in_path = fs::absolute(file, ec);
    const fs::path out_path = fs::absolute(out ? out : file, ec);
    const std::string folder = dir ? std::string(dir) : in_path.parent_path().string();
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(in_path.string().c_str(), &bytes) != PLAIN_READ_OK) {
        std::fprintf(stderr, "vusk-tool paginate: %s: cannot read\n", file);
        return 1;
    }
    if (!ProofOpenText(folder.c_str())) {
        ProofCloseMagazine();
        return 1;
    }
    paginate_result_t r;
    const std::string name = in_path.filename().string();
    const bool ok = PaginateText(name, std::string(bytes.begin(), bytes.end()), &r);
    ProofCloseMagazine();
    for (const std::string& p : r.problems) std::fprintf(stderr, "%s:%s\n", name.c_str(), p.c_str());
    if (!ok) return 1;
    if (r.inserted == 0 && !out) {
        std::printf("%s: every page fits; nothing changed\n", file);
        return 0;
    }
    if (!WriteBytes(out_path.string().c_str(), std::vector<uint8_t>(r.text.begin(), r.text.end()))) return 1;
    std::printf("%s: %d page break%s added\n", out_path.string().c_str(), r.inserted, r.inserted == 1 ? "" : "s");
    return r.problems.empty() ? 0 : 1;
}
