// vusk-tool paginate FILE.aua [-o OUT] [--dir DIR]: page breaks where pages
// overflow, measured with the magazine's own layout, fonts and pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "data/bytes.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/gen.h"
#include "tools/paginate.h"
#include "tools/proof.h"

// The article is read and paginated wholly in memory, and a file is written only once PaginateText
// has succeeded, so a run that fails before then leaves FILE as it was. Without -o the result
// replaces FILE itself.
int CmdPaginate(int argc, char** argv)
{
    namespace fs = std::filesystem;
    tool_scope_t scope("paginate");
    static constexpr cli_option_t options[] = {{"-o", true}, {"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which article?");
    const char* file = args.positional[0].c_str();
    const char *out = args.Get("-o"), *dir = args.Get("--dir");
    // Paths from the command line are taken before the magazine's folder
    // becomes the working directory.
    std::error_code ec;
    const fs::path in_path = fs::absolute(PathFromText(file), ec);
    const fs::path out_path = fs::absolute(PathFromText(out ? out : file), ec);
    // in_path is absolute, so even a bare file name yields a real parent folder to use when --dir
    // is absent.
    const std::string folder = dir ? std::string(dir) : TextFromPath(in_path.parent_path());
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(TextFromPath(in_path).c_str(), &bytes) != PLAIN_READ_OK)
        return ToolFail(std::string(file) + ": cannot read");
    if (!ProofOpenText(folder.c_str())) {
        ProofCloseMagazine();
        return 1;
    }
    paginate_result_t r;
    const std::string name = TextFromPath(in_path.filename());
    // The result r holds its own text and problems, so it is still used after the magazine is
    // closed on the next line.
    const bool ok = PaginateText(name, std::string(bytes.begin(), bytes.end()), &r);
    ProofCloseMagazine();
    for (const std::string& p : r.problems) ToolSay(name + ":" + TerminalText(p));
    if (!ok) return 1;
    // Only the in-place case may skip the write. With -o the output file is expected to exist,
    // even when no break was needed.
    if (r.inserted == 0 && !out) {
        std::printf("%s: every page fits; nothing changed\n", file);
        return 0;
    }
    if (!WriteBytes(TextFromPath(out_path).c_str(), std::vector<uint8_t>(r.text.begin(), r.text.end()))) return 1;
    std::printf("%s: %d page break%s added\n", TextFromPath(out_path).c_str(), r.inserted, r.inserted == 1 ? "" : "s");
    // Problems left over give status 1 although the text has been written, so a script can tell a
    // partial result from a full one.
    return r.problems.empty() ? 0 : 1;
}
