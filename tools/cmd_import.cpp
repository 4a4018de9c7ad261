// vusk-tool import FILE.md|FILE.txt [-o FILE.aua] [--dir DIR]: an article
// from Markdown or plain text, its pages broken as paginate breaks them and
// linted as lint checks an article.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/bytes.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "mag/aua_markup.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gen.h"
#include "tools/lint.h"
#include "tools/markdown.h"
#include "tools/paginate.h"
#include "tools/proof.h"

namespace {

namespace fs = std::filesystem;

// A picture's size as the layout loads it, from the magazine's folder.
bool PictureSize(const std::string& file, int* width, int* height)
{
    bitmap_t b = LoadBitmap32(file.c_str());
    // On failure the two sizes are left untouched, so a caller may use them only after true.
    if (!b.pixels) return false;
    *width = b.width;
    *height = b.height;
    StackheapFree(b.pixels);
    return true;
}

// Folds ASCII capitals only, so "NOTES.TXT" counts as plain text. Every other extension, or none,
// is treated as Markdown.
bool IsPlainText(const fs::path& path)
{
    std::string ext = TextFromPath(path.extension());
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return ext == ".txt";
}

}  // namespace

// Converts, paginates, writes and then lints, with the magazine's folder open from ProofOpenText
// on. Each return after that call has to pass through ProofCloseMagazine, including the one where
// opening itself failed.
int CmdImport(int argc, char** argv)
{
    tool_scope_t scope("import");
    static constexpr cli_option_t options[] = {{"-o", true}, {"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which text?");
    const std::string file = args.positional[0];
    // Paths from the command line are taken before the magazine's folder
    // becomes the working directory.
    std::error_code ec;
    const fs::path in_path = fs::absolute(PathFromText(file), ec);
    fs::path out_path = args.Has("-o") ? fs::absolute(PathFromText(args.Get("-o")), ec) : in_path;
    if (!args.Has("-o")) out_path.replace_extension(".aua");
    // "notes.md" gives "notes.aua" and passes. "notes.aua" without -o gives itself, and writing
    // would destroy the source.
    if (out_path == in_path) return UsageError("the article would replace " + file + "; name it with -o");
    const std::string folder = args.Get("--dir", TextFromPath(out_path.parent_path()).c_str());
    const std::string out_name = TextFromPath(out_path.filename());

    std::vector<uint8_t> bytes;
    if (ReadPlainFile(TextFromPath(in_path).c_str(), &bytes) != PLAIN_READ_OK) return ToolFail(file + ": cannot read");
    if (!ProofOpenText(folder.c_str())) {
        ProofCloseMagazine();
        return 1;
    }
    import_result_t imported;
    // PictureSize is handed in as the callback that measures pictures; it loads them by name, so
    // the folder must already be open.
    const bool converted = ImportMarkdown(std::string_view((const char*)bytes.data(), bytes.size()),
                                          IsPlainText(in_path), PictureSize, &imported);
    for (const std::string& w : imported.warnings) {
        // A warning starts with its line number: "12: no title" splits at index 2 and is printed
        // as "notes.md:12: warning: no title".
        const size_t colon = w.find(':');
        ToolSay(file + ":" + w.substr(0, colon) + ": warning:" + TerminalText(w.substr(colon + 1)));
    }
    if (!converted) {
        ProofCloseMagazine();
        return ToolFail(file + ":" + imported.error);  // UTF-8, quoting the source as written
    }
    paginate_result_t pages;
    const bool paginated = PaginateText(out_name, imported.text, &pages);
    for (const std::string& p : pages.problems) ToolSay(out_name + ":" + TerminalText(p));
    // If pagination fails, the converted text is still written and linted without the new page
    // breaks, and the exit status reports the failure.
    const std::string& text = paginated ? pages.text : imported.text;
    if (!WriteBytes(TextFromPath(out_path).c_str(), std::vector<uint8_t>(text.begin(), text.end()))) {
        ProofCloseMagazine();
        return 1;
    }
    const int lint_errors = LintArticleText(out_name, text);
    ProofCloseMagazine();
    // Tags separate pages, so the count starts at 1: two new-page tags make three pages.
    int page_count = 1;
    for (size_t at = text.find(AuaTagText(TAG_NEWPAGE)); at != std::string::npos;
         at = text.find(AuaTagText(TAG_NEWPAGE), at + 1))
        page_count++;
    // The strings built inside the call are temporaries that live until printf returns, which
    // keeps their c_str() pointers valid.
    std::printf(
        "%s: %d page%s from %s%s\n", TextFromPath(out_path).c_str(), page_count, page_count == 1 ? "" : "s",
        file.c_str(),
        lint_errors
            ? (", " + std::to_string(lint_errors) + " problem" + (lint_errors == 1 ? "" : "s") + " (see above)").c_str()
            : "; lint: no problems");
    // Import warnings alone do not change the status; a pagination problem or a lint error makes
    // it 1, although the article has been written.
    return paginated && pages.problems.empty() && lint_errors == 0 ? 0 : 1;
}
