// vusk-tool's command table and the convention every command follows.
#include "tools/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/terminal.h"
#include "tools/commands.h"

namespace {

// Turns vusk-tool's arguments into a call of one command and holds what the commands share.
// ToolMain answers help and version requests itself, then looks argv[1] up in this table and runs
// its function with the arguments moved up by one. A command names itself with a tool_scope_t;
// ToolSay, ToolFail and UsageError put that one shared name before their messages, so the scope
// has to be open before anything is said. ParseArgs and the number parsers print nothing and
// report failure by returning false. The rest makes output folders that can be taken back and
// converts text for the terminal. The table's order is the order of the printed list.
constexpr command_t commands[] = {
    {"new", CmdNew, "new DIR [--title T] [--date D]   start a new issue that runs at once",
     "usage: vusk-tool new DIR [--title T] [--date D]\n"
     "  Makes a complete issue in DIR (which must not exist or be empty): the\n"
     "  configuration with one topic and an article on the next steps, written in\n"
     "  Markdown (welcome.md) and imported (welcome.aua), the shared pictures with\n"
     "  the issue's title and date, the clock digits, the three effects, a short\n"
     "  module, the fonts, a small outro and README.txt.\n"
     "  --dir DIR  the same as DIR\n"
     "  --title T  the issue's title on the menu's help strip (default: DIR's name)\n"
     "  --date D   its date there (default: this month, as \"May 2026\")\n"},
    {"import", CmdImport, "import FILE.md [-o FILE.aua]     an article from Markdown or plain text",
     "usage: vusk-tool import FILE.md|FILE.txt [-o FILE.aua] [--dir DIR]\n"
     "  Turns a Markdown (CommonMark) or plain text file, UTF-8 or ASCII with any\n"
     "  line ends, into an article in the issue's styles, inserts the page breaks\n"
     "  as paginate does and lints the result. In plain text (.txt) every character\n"
     "  stands for itself, paragraphs are separated by empty lines, and a paragraph\n"
     "  of one short line is set in bold as a heading.\n"
     "    # Title, ## Heading, ### ...  the article's title, headings\n"
     "    *emphasis*, **strong**        italic, bold\n"
     "    `code`, indented or ``` code  the mono family\n"
     "    [text](target)                a link (an address, or a file in the folder)\n"
     "    ![alt](pic.jpg)               a picture on a line of its own, the text below it\n"
     "    - item, 1. item, > quote      lists and block quotes, indented\n"
     "    ---                           a page break: a line of three or more -, * or _\n"
     "                                  alone, after an empty line (right under a line\n"
     "                                  of text, --- makes that line a heading)\n"
     "  < and > are written so that the reader shows them; a character that\n"
     "  Latin-1 lacks is an error that names its line.\n"
     "  -o FILE    the article to write (default: FILE with .aua, beside it)\n"
     "  --dir DIR  the magazine whose fonts and pictures the article uses\n"
     "             (default: the folder of the article written)\n"},
    {"lint", CmdLint, "lint [--dir DIR]                 check a magazine as its readers will see it",
     "usage: vusk-tool lint [--dir DIR]\n"
     "  Checks that the magazine starts and that every page shows what its text\n"
     "  says. Each problem is printed as FILE:LINE: page N: text (lines and pages\n"
     "  count from 1); status 1 when there is any.\n"
     "  --dir DIR  the magazine folder (default: the working directory)\n"},
    {"proof", CmdProof, "proof [--menu] [-o DIR] [--dir DIR]  render the magazine's screens to PNG",
     "usage: vusk-tool proof [--menu] [-o DIR] [--dir DIR]\n"
     "  --menu     only the menu screen (menu-0.png, one per topic)\n"
     "  -o DIR     where the PNGs go (default: the working directory); T-A-P.png is\n"
     "             page P of article A of topic T, each counted from 0 (messages\n"
     "             count pages from 1, as the reader does)\n"
     "  --dir DIR  the magazine folder (default: the working directory)\n"},
    {"preview", CmdPreview, "preview [--dir D] [ARTICLE]      a window that follows an article as you edit it",
     "usage: vusk-tool preview [--dir DIR] [ARTICLE]\n"
     "  Shows ARTICLE (default: the first article of the first topic) as the reader\n"
     "  will see it, and lays it out again whenever a file of the folder is saved.\n"
     "  Left/Right turn pages, Up/Down change articles, Esc or closing the window\n"
     "  ends it. Lint's messages for the article are drawn over the page and printed.\n"
     "  --dir DIR  the magazine folder (default: the working directory)\n"},
    {"paginate", CmdPaginate, "paginate FILE.aua [-o OUT]       insert page breaks where pages overflow",
     "usage: vusk-tool paginate FILE.aua [-o OUT] [--dir DIR]\n"
     "  Inserts <newpage> where a page would run past the page area: at paragraph\n"
     "  ends where it can, else at line ends, never leaving a heading alone at a\n"
     "  page's bottom nor one line of a paragraph alone at a page's top. Nothing\n"
     "  else in the file changes; a second run changes nothing.\n"
     "  -o OUT     write the result there (default: FILE.aua itself)\n"
     "  --dir DIR  the magazine whose fonts and pictures the article uses\n"
     "             (default: FILE's folder)\n"},
    {"pack", CmdPack, "pack [-o FILE] [--all] [--dir DIR]  pack a magazine into an archive",
     "usage: vusk-tool pack [-o FILE] [--all] [--fonts] [--dir DIR | DIR]\n"
     "  Packs what the magazine in DIR (default: the working directory) reads\n"
     "  through the archive: the configuration and what it names, the shared\n"
     "  pictures, the outro's scene, keys and textures, and the pictures the\n"
     "  articles show. Files the program reads loose (the music module, the fonts,\n"
     "  files that links open) are listed as loose; everything else as left out.\n"
     "  -o FILE    the archive to write (default: vusk.dat)\n"
     "  --all      pack every file of the folder instead\n"
     "  --fonts    pack the fonts the magazine names too\n"
     "  --dir DIR  the magazine folder, as DIR\n"},
    {"list", CmdList, "list FILE                        list an archive's members",
     "usage: vusk-tool list FILE\n"
     "  Lists the members of an archive: name, method, size, packed size.\n"},
    {"extract", CmdExtract, "extract FILE [-C DIR] [NAME...]  write archive members to disk",
     "usage: vusk-tool extract FILE [-C DIR] [--overwrite] [NAME...]\n"
     "  Writes every member (or the NAMEs) below DIR (default: the working directory),\n"
     "  never through a symlink found there. Names that this system takes for one\n"
     "  file (on Windows: letter case, trailing dots and blanks) count as one name;\n"
     "  names of devices (NUL, CON, COM1, ... on Windows) are not written.\n"
     "  --overwrite   a member whose name came before replaces it (else an error)\n"},
    {"lzrw3", CmdLzrw3, "lzrw3 compress|decompress IN OUT raw LZRW3 blocks",
     "usage: vusk-tool lzrw3 compress|decompress IN OUT\n"},
    {"image", CmdImage, "image FILE [-o OUT.png] [--archive F] [--8bit]  load an image as the magazine does",
     "usage: vusk-tool image FILE [-o OUT.png] [--archive ARCHIVE] [--8bit]\n"
     "  FILE       a file on disk, or with --archive a member name (loose files in\n"
     "             the working directory and its sub-folders win, as in the magazine)\n"
     "  -o OUT     the PNG to write (default: FILE's name with .png, here)\n"
     "  --8bit     load as an 8-bit BMP (mask or texture): indices as a gray PNG\n"},
    {"play", CmdPlay, "play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx F.wav]  play or render music",
     "usage: vusk-tool play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx FILE.wav]\n"
     "  Plays the module (XM, MOD, S3M or IT) through the audio device as the\n"
     "  magazine does, with a progress line, until its end or Ctrl+C; with --wav\n"
     "  renders it to a file.\n"
     "  --wav OUT     render offline into a 44100 Hz 16-bit stereo WAV\n"
     "  --seconds N   how long (N > 0, at most 3600; with --wav default 10,\n"
     "                without it the module's length)\n"
     "  --sfx FILE    an 8-bit mono WAV effect played at the start, on the effect channel\n"},
    {"scene", CmdScene, "scene FILE.p3d | scene build DESC -o OUT.p3d [--keys OUT.pkf]",
     "usage: vusk-tool scene FILE.p3d\n"
     "       vusk-tool scene build DESC -o OUT.p3d [--keys OUT.pkf]\n"
     "  The first lists what a scene file holds, as the engine loads it; the second\n"
     "  builds a scene and its camera path from a description (docs/scene-format.md,\n"
     "  installed in share/doc/vusk).\n"},
    {"camera", CmdCamera, "camera FILE.pkf --at T[,T...]    print the camera path at scene times",
     "usage: vusk-tool camera FILE.pkf --at T[,T...]\n"
     "  T: scene times, finite and not negative.\n"},
    {"outro", CmdOutro, "outro [--dir D] --at T[,T...] -o DIR  render outro frames to PNG",
     "usage: vusk-tool outro [--dir DIR] --at T[,T...] -o OUT [--scene F.p3d --keys F.pkf]\n"
     "  T: scene times, finite and not negative; frames go to OUT/outro-T.png.\n"
     "  --dir DIR  the magazine folder (default: the working directory)\n"},
    {"gen", CmdGen, "gen music|sfx|text|images|fonts ...  generate an issue's assets",
     "usage: vusk-tool gen music OUT.xm [--short]\n"
     "       vusk-tool gen sfx article|page|back OUT.wav\n"
     "       vusk-tool gen text IN OUT\n"
     "       vusk-tool gen images OUTDIR [--title T] [--date D] [--shared]\n"
     "       vusk-tool gen fonts OUTDIR\n"
     "  music   the sample issue's module (--short: the short one of a new issue)\n"
     "  sfx     one of the three effects, 8-bit mono\n"
     "  text    an article or vusk.cfg from UTF-8 with LF ends to Latin-1 with CR LF\n"
     "          ends (IN and OUT may be one file)\n"
     "  images  the shared pictures and clock digits with the title and date on the\n"
     "          menu's help strip, and the sample's article pictures (not with\n"
     "          --shared); set in the issue's fonts from the working directory, or\n"
     "          from where gen fonts takes them when they are not there\n"
     "  fonts   copies the fonts under the names the magazine asks for, from\n"
     "          $VUSK_FONT_DIR (default /usr/share/fonts/truetype/dejavu)\n"},
    {"web", CmdWeb, "web [DIR] -o SITE | web --serve [SITE]  publish the issue as a web site, or look at one",
     "usage: vusk-tool web [DIR] -o SITE [--force]\n"
     "       vusk-tool web --serve [SITE] [--port N]\n"
     "  The first writes SITE, a folder that any web server can serve: the page and\n"
     "  the program built for the browser (the web runtime), the issue in DIR\n"
     "  (default: the working directory) packed, the files it reads loose, and\n"
     "  files.json listing them; it prints the site's size. It lints the issue first\n"
     "  and writes nothing when lint finds a problem.\n"
     "  --force    write the site anyway\n"
     "  The runtime comes from $VUSK_WEB_RUNTIME, else from beside the tool\n"
     "  (PREFIX/share/vusk/web, or build-web/web of the source tree it was built in;\n"
     "  scripts/build-web makes it).\n"
     "  The second serves SITE (default: the working directory) on 127.0.0.1 for a\n"
     "  look in the browser, until Ctrl+C.\n"
     "  --port N   the port (default: one that is free), printed with the address\n"},
    {"texture", CmdTexture, "texture KIND OUT.bmp [options]   generate procedural textures",
     "usage: vusk-tool texture KIND OUT.bmp [--size W[xH]] [--seed N] [--scale S]\n"
     "                        [--color RRGGBB] [--color2 RRGGBB] [--8bit]\n"
     "kinds: noise marble checker gradient wood bricks envmap lens stars metal standard (colour),\n"
     "       zsmask spot falloff bumps (8-bit maps; any kind takes --8bit for its brightness)\n"
     "sizes: powers of two from 4 to 4096\n"},
};

// Empty means that no scope is open, which is how a new scope knows that it is the outermost.
std::string scope_name;  // the outermost scope's command

// Each usage text ends in its own line break, so none is added. It is written as it stands and not
// as a format, so a percent sign in it would do no harm.
void PrintUsage(const command_t& c, FILE* to) { std::fputs(c.usage, to); }

// Compares the whole word: "--help=x" is not a request for help and goes on to the command's
// parser.
bool IsHelp(const char* a) { return !std::strcmp(a, "-h") || !std::strcmp(a, "--help"); }

}  // namespace

// The span points into the constant table, so it stays valid for the whole run.
std::span<const command_t> ToolCommands() { return commands; }

// Compares names exactly, letter case included. The pointer leads into the constant table and
// needs no freeing. An empty name matches no entry, which UsageError relies on when no scope is
// open.
const command_t* FindCommand(const std::string& name)
{
    for (const command_t& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

std::string CommandList()
{
    std::string s = "usage: vusk-tool COMMAND [ARGS...]   (vusk-tool COMMAND --help for one; --version)\n\ncommands:\n";
    // Summaries carry no line break of their own, unlike the usage texts, so it is added here.
    for (const command_t& c : commands) s += std::string("  ") + c.summary + "\n";
    return s;
}

tool_scope_t::tool_scope_t(std::string name)
{
    // Must be decided before the name is set, since afterwards scope_name is no longer empty. When
    // "new" opens a scope and then runs a command that opens "scene build", the inner one finds
    // "new" here, leaves it alone and remembers that it is not the outermost.
    outer_ = scope_name.empty();
    if (outer_) scope_name = std::move(name);
}

tool_scope_t::~tool_scope_t()
{
    // An inner scope ends while its caller is still working; clearing the name there would strip
    // it from the caller's later messages.
    if (outer_) scope_name.clear();
}

// Refers to the shared name itself, which is emptied when the outermost scope ends; copy it to
// keep it longer.
const std::string& ToolCommandName() { return scope_name; }

void ToolSay(const std::string& text)
{
    std::fflush(stdout);  // in the order they were said, when both go to one place
    // The blank before the name depends on there being one: "vusk-tool lint: text" inside a scope,
    // "vusk-tool: text" outside, as when ToolMain meets an unknown command.
    std::fprintf(stderr, "vusk-tool%s%s: %s\n", scope_name.empty() ? "" : " ", scope_name.c_str(), text.c_str());
}

// Returns the status so that a command can tell the error and leave in one statement.
int ToolFail(const std::string& text)
{
    ToolSay(text);
    return 1;
}

int UsageError(const std::string& why)
{
    ToolSay(why);
    // The table knows only first words: "scene build" is cut at position 5 to "scene". For a
    // single word find gives npos, and substr then keeps all of it. With no scope open the lookup
    // fails and only the message is printed.
    const std::string first = scope_name.substr(0, scope_name.find(' '));
    if (const command_t* c = FindCommand(first)) PrintUsage(*c, stderr);
    return EXIT_USAGE;
}

int UsageError(const char* command, const std::string& why)
{
    // Has to live until the other overload has returned, because that one reads the shared name.
    // If a scope is already open, its name wins and `command` is not used, neither for the message
    // nor for the usage.
    tool_scope_t scope(command);
    return UsageError(why);
}

int ToolMain(int argc, char** argv)
{
    // A call without a command is a usage error: the list goes to standard error with status 2.
    // The same list asked for by --help goes to standard output with status 0.
    if (argc < 2) {
        std::fputs(CommandList().c_str(), stderr);
        return EXIT_USAGE;
    }
    if (IsHelp(argv[1])) {
        std::fputs(CommandList().c_str(), stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("vusk-tool %s\n", VUSK_VERSION);
        return 0;
    }
    // "help" is not in the table, so it has to be caught before the lookup below. Alone it prints
    // the command list, with a name that command's usage.
    if (!std::strcmp(argv[1], "help")) {
        // Null both when no name was given and when the name is unknown; the check of argc in the
        // next condition tells the two apart.
        const command_t* c = argc > 2 ? FindCommand(argv[2]) : nullptr;
        if (argc > 2 && !c) {
            ToolSay(std::string("unknown command '") + argv[2] + "'");
            std::fputs(CommandList().c_str(), stderr);
            return EXIT_USAGE;
        }
        // The string CommandList returns lives until the whole statement ends, so its c_str() is
        // still good while fputs writes it.
        std::fputs(c ? c->usage : CommandList().c_str(), stdout);
        return 0;
    }
    const command_t* c = FindCommand(argv[1]);
    if (!c) {
        ToolSay(std::string("unknown command '") + argv[1] + "'");
        std::fputs(CommandList().c_str(), stderr);
        return EXIT_USAGE;
    }
    // Help is asked for anywhere before a "--".
    for (int i = 2; i < argc && std::strcmp(argv[i], "--"); i++)
        if (IsHelp(argv[i])) {
            // Found before the command has parsed anything, so help is given even when other
            // arguments are wrong, and the command does no work.
            PrintUsage(*c, stdout);
            return 0;
        }
    // Moves the arguments up by one so that argv[0] is the command's name, as command_t promises
    // and ParseArgs expects: for "vusk-tool lint --dir x" the command gets argc 3 and "lint",
    // "--dir", "x".
    return c->run(argc - 1, argv + 1);
}

bool cli_args_t::Has(std::string_view name) const
{
    for (const auto& [n, v] : given)
        if (n == name) return true;
    return false;
}

const char* cli_args_t::Get(std::string_view name, const char* fallback) const
{
    // The loop does not stop at the first match, so a later option replaces an earlier one: "-o a
    // -o b" gives "b". The result points into `given` and lasts only as long as the entry there. A
    // flag gives "", not null; `fallback` comes back just when the name was never given.
    const char* found = fallback;
    for (const auto& [n, v] : given)
        if (n == name) found = v.c_str();
    return found;
}

bool ParseArgs(int argc, char** argv, std::span<const cli_option_t> options, int max_positional, cli_args_t* out,
               std::string* why)
{
    *out = cli_args_t{};
    // Set by the first "--", which is dropped itself. A second "--" is then an ordinary word.
    bool words_only = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (!words_only && a == "--") {
            words_only = true;
            continue;
        }
        // The size test lets "" and "-" through as words. Before a "--", a word like "-5" counts
        // as an option.
        if (words_only || a.size() < 2 || a[0] != '-') {
            // A negative limit turns the check off; a limit of 0 refuses the first word.
            if (max_positional >= 0 && int(out->positional.size()) >= max_positional) {
                *why = "unexpected argument '" + a + "'";
                return false;
            }
            out->positional.push_back(a);
            continue;
        }
        // Only names with two dashes are split, at the first "=": "--dir=a=b" gives "--dir" and
        // "a=b". "-o=x" stays whole, so it does not match "-o". Without a "=" eq is npos, and
        // substr below takes the whole argument.
        const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, eq);
        const cli_option_t* option = nullptr;
        for (const cli_option_t& o : options)
            if (name == o.name) option = &o;
        if (!option) {
            *why = "unknown option '" + name + "'";
            return false;
        }
        if (!option->value) {
            if (eq != std::string::npos) {
                *why = name + " takes no value";
                return false;
            }
            // The empty value is only a placeholder: Has looks for the name, so the flag must be
            // recorded.
            out->given.emplace_back(name, "");
            continue;
        }
        // "--dir=" is accepted with an empty value, so a command that needs text there must check
        // for it.
        if (eq != std::string::npos) {
            out->given.emplace_back(name, a.substr(eq + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, even with a leading "-" or as
            // "--". Advancing i keeps it from being read again as an option or a word.
            out->given.emplace_back(name, argv[++i]);
        } else {
            *why = name + " wants a value";
            return false;
        }
    }
    return true;
}

bool ParseFinite(const char* text, double* out)
{
    // strtod reads nothing from an empty text and leaves `end` on its terminator, so the check
    // below would accept "" as 0.
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    const double v = std::strtod(text, &end);
    // Anything left after the number fails, as the "s" of "1.5s" does. strtod itself reads "inf"
    // and "nan" without an error, hence the test for finite. *out is written only on success, so a
    // caller's default survives a bad text.
    if (*end || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseIntIn(const char* text, long low, long high, long* out)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // strtol cuts a number that is too large down to LONG_MAX, which could still lie within the
    // limits; errno is what gives it away. Both limits are allowed values.
    if (*end || errno == ERANGE || v < low || v > high) return false;
    *out = v;
    return true;
}

made_folders_t::~made_folders_t()
{
    // The calls that take an error code report through it instead of throwing, which matters in a
    // destructor.
    std::error_code ec;
    // Backwards, so that a child goes before its parent: with "a" and "a/b" made, removing "a/b"
    // leaves "a" empty and it can go too. A file in "a/b" keeps both. When is_empty fails it gives
    // false and the folder is left alone.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (std::filesystem::is_empty(*it, ec)) std::filesystem::remove(*it, ec);
}

bool made_folders_t::Make(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute so that the paths kept in made_ still name the same folders if the working
    // directory changes before the destructor runs.
    const fs::path full = fs::absolute(dir, ec);
    if (ec) return false;
    // The missing folders, the deepest first.
    std::vector<fs::path> missing;
    // Resolves "." and ".." in the text alone, so "a/../b" makes "b" and no "a".
    fs::path start = full.lexically_normal();
    if (!start.has_filename()) start = start.parent_path();  // "out/" is "out"
    // Climbs until a path exists. For "/x/a/b" with only "/x" there, `missing` becomes "/x/a/b",
    // "/x/a".
    for (fs::path p = start; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // A root is its own parent; without this a root that does not exist would keep the loop
        // going forever.
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Also false without an error when the folder has appeared in the meantime. Such a folder
        // is not recorded, so the destructor removes only what was made here.
        if (!fs::create_directory(*it, ec)) break;
        made_.push_back(*it);
    }
    // Judges by what is there, not by what was made: a folder that existed before is a success, a
    // file of that name is a failure.
    return fs::is_directory(full, ec);
}

std::string TerminalText(std::string_view latin1)
{
    // Asked once, at the first call, and kept for the rest of the run.
    static const bool utf8 = PlatformTerminalUtf8();
    if (!utf8) return std::string(latin1);
    std::string out;
    out.reserve(latin1.size());
    // Unsigned on purpose: where char is signed, a byte from 0x80 up would be negative, pass as
    // below 0x80 and be copied unconverted.
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Latin-1 codes are the first 256 of Unicode, so two bytes are enough: the top two
            // bits go into the first, the low six into the second. 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string TerminalName(std::string_view name)
{
    // Valid UTF-8: every lead byte followed by as many continuation bytes as it says.
    for (size_t i = 0; i < name.size(); i++) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 0x80) continue;
        // Gives 0 for bytes that cannot start a character: continuation bytes (0x80 to 0xBF), 0xC0
        // and 0xC1, which would only encode ASCII in a longer form, and those above 0xF4, past the
        // end of Unicode.
        const size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        // One bad place makes the whole name Latin-1, not just that byte. The second test catches
        // a sequence cut short and keeps the loop below within the name: in a four-byte name
        // ending in 0xE9, i is 3 and more is 2, and 5 is past the end.
        if (more == 0 || i + more >= name.size()) return TerminalText(name);
        for (size_t k = 1; k <= more; k++)
            if (((unsigned char)name[i + k] & 0xC0) != 0x80) return TerminalText(name);
        // Skips the continuation bytes; the loop's own step takes the lead byte.
        i += more;
    }
    // Plain ASCII ends up here too. The name is returned unchanged whatever the terminal's
    // encoding is.
    return std::string(name);
}
