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

int CmdProof(int argc, char** argv)
{
    tool_scope_t scope("proof");
    static constexpr cli_option_t options[] = {{"--menu", false}, {"-o", true}, {"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 0, &args, &why)) return UsageError(why);
    const std::string out = args.Get("-o", ".");
    // The output folder is named from where the tool was started, before the
    // magazine folder becomes the working directory.
    made_folders_t made;
    if (!made.Make(PathFromText(out))) return ToolFail("cannot create '" + out + "'");
    std::error_code ec;
    const std::string outdir = TextFromPath(std::filesystem::canonical(PathFromText(out), ec));
    if (ec) return ToolFail("cannot resolve '" + out + "'");
    if (!ProofOpenMagazine(args.Get("--dir"))) {
        ProofCloseMagazine();
        return 1;
    }
    int status = ProofMenu(outdir.c_str()) < 0 ? 1 : 0;
    if (status == 0 && !args.Has("--menu") && ProofArticles(outdir.c_str()) < 0) status = 1;
    ProofCloseMagazine();
    if (status == 0) made.Keep();
    return status;
}
