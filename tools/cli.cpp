// vusk-tool's command table and the convention every command follows.
#include "tools/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/commands.h"

namespace {

constexpr command_t commands[] = {
    {"new", CmdNew, "new DIR [--title T] [--date D]   start a new issue that runs at once",
     "usage: vusk-tool new DIR [--title T] [--date D]\n"
     "  Makes a complete issue in DIR (which must not exist or be empty): the\n"
     "  configuration with one topic and an article on the next steps, the shared\n"
     "  pictures with the issue's title and date, the clock digits, the three\n"
     "  effects, a short module, the fonts, a small outro and README.txt.\n"
     "  --title T  the issue's title on the menu's help strip (default: DIR's name)\n"
     "  --date D   its date there (default: this month, as \"May 2026\")\n"},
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
     "             page P of article A of topic T, counted from 0\n"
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
    {"pack", CmdPack, "pack [-o FILE] [--all] [DIR]     pack a magazine into an archive",
     "usage: vusk-tool pack [-o FILE] [--all] [--fonts] [DIR]\n"
     "  Packs what the magazine in DIR (default: the working directory) reads\n"
     "  through the archive: the configuration and what it names, the shared\n"
     "  pictures, the outro's scene, keys and textures, and the pictures the\n"
     "  articles show. Files the program reads loose (the music module, the fonts,\n"
     "  files that links open) are listed as loose; everything else as left out.\n"
     "  -o FILE    the archive to write (default: vusk.dat)\n"
     "  --all      pack every file of the folder instead\n"
     "  --fonts    pack the fonts the magazine names too\n"},
    {"list", CmdList, "list FILE                        list an archive's members",
     "usage: vusk-tool list FILE\n"
     "  Lists the members of an archive: name, method, size, packed size.\n"},
    {"extract", CmdExtract, "extract FILE [-C DIR] [NAME...]  write archive members to disk",
     "usage: vusk-tool extract FILE [-C DIR] [--overwrite] [NAME...]\n"
     "  Writes every member (or the NAMEs) below DIR (default: the working directory),\n"
     "  never through a symlink found there.\n"
     "  --overwrite   a member whose name came before replaces it (else an error)\n"},
    {"lzrw3", CmdLzrw3, "lzrw3 compress|decompress IN OUT raw LZRW3 blocks",
     "usage: vusk-tool lzrw3 compress|decompress IN OUT\n"},
    {"image", CmdImage, "image FILE [-o OUT.png] [--archive F] [--8bit]  load an image as the magazine does",
     nullptr},  // prints its own usage
    {"play", CmdPlay, "play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx F.wav]  play or render music",
     "usage: vusk-tool play FILE.xm [--wav OUT.wav] [--seconds N] [--sfx FILE.wav]\n"
     "  Plays the module through the audio device as the magazine does, with a\n"
     "  progress line, until its end or Ctrl+C; with --wav renders it to a file.\n"
     "  --wav OUT     render offline into a 44100 Hz 16-bit stereo WAV\n"
     "  --seconds N   how long (N > 0, at most 3600; with --wav default 10,\n"
     "                without it the module's length)\n"
     "  --sfx FILE    an 8-bit mono WAV effect played at the start, on the effect channel\n"},
    {"scene", CmdScene, "scene FILE.p3d | scene build DESC -o OUT.p3d [--keys OUT.pkf]",
     "usage: vusk-tool scene FILE.p3d\n"
     "       vusk-tool scene build DESC -o OUT.p3d [--keys OUT.pkf]\n"
     "  The first lists what a scene file holds, as the engine loads it; the second\n"
     "  builds a scene and its camera path from a description (docs/scene-format.md).\n"},
    {"camera", CmdCamera, "camera FILE.pkf --at T[,T...]    print the camera path at scene times",
     "usage: vusk-tool camera FILE.pkf --at T[,T...]\n"
     "  T: scene times, finite and not negative.\n"},
    {"outro", CmdOutro, "outro [--dir D] --at T[,T...] -o DIR  render outro frames to PNG",
     "usage: vusk-tool outro [--dir D] --at T[,T...] -o DIR [--scene F.p3d --keys F.pkf]\n"
     "  T: scene times, finite and not negative; frames go to DIR/outro-T.png.\n"},
    {"gen", CmdGen, "gen music|sfx|text|images|fonts ...  generate an issue's assets",
     "usage: vusk-tool gen music OUT.xm [--short]\n"
     "       vusk-tool gen sfx article|page|back OUT.wav\n"
     "       vusk-tool gen text IN.aua OUT.aua\n"
     "       vusk-tool gen images OUTDIR [--title T] [--date D] [--shared]\n"
     "       vusk-tool gen fonts OUTDIR\n"
     "  music   the sample issue's module (--short: the short one of a new issue)\n"
     "  sfx     one of the three effects, 8-bit mono\n"
     "  text    an article from UTF-8 with LF ends to Latin-1 with CR LF ends\n"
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

void ListCommands(FILE* to)
{
    std::fputs("usage: vusk-tool COMMAND [ARGS...]   (vusk-tool COMMAND --help for one; --version)\n\ncommands:\n", to);
    for (const command_t& c : commands) std::fprintf(to, "  %s\n", c.summary);
}

void PrintUsage(const command_t& c, FILE* to)
{
    if (c.usage)
        std::fputs(c.usage, to);
    else
        std::fprintf(to, "usage: vusk-tool %s\n", c.summary);
}

bool IsHelp(const char* a) { return !std::strcmp(a, "-h") || !std::strcmp(a, "--help"); }

}  // namespace

std::span<const command_t> ToolCommands() { return commands; }

const command_t* FindCommand(const std::string& name)
{
    for (const command_t& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

int UsageError(const char* command, const std::string& why)
{
    std::fprintf(stderr, "vusk-tool %s: %s\n", command, why.c_str());
    if (const command_t* c = FindCommand(command)) PrintUsage(*c, stderr);
    return EXIT_USAGE;
}

int ToolMain(int argc, char** argv)
{
    if (argc < 2) {
        ListCommands(stderr);
        return EXIT_USAGE;
    }
    if (IsHelp(argv[1])) {
        ListCommands(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("vusk-tool %s\n", VUSK_VERSION);
        return 0;
    }
    if (!std::strcmp(argv[1], "help")) {
        const command_t* c = argc > 2 ? FindCommand(argv[2]) : nullptr;
        if (argc > 2 && !c) {
            std::fprintf(stderr, "vusk-tool: unknown command '%s'\n", argv[2]);
            ListCommands(stderr);
            return EXIT_USAGE;
        }
        if (c)
            PrintUsage(*c, stdout);
        else
            ListCommands(stdout);
        return 0;
    }
    const command_t* c = FindCommand(argv[1]);
    if (!c) {
        std::fprintf(stderr, "vusk-tool: unknown command '%s'\n", argv[1]);
        ListCommands(stderr);
        return EXIT_USAGE;
    }
    if (c->usage)
        for (int i = 2; i < argc; i++)
            if (IsHelp(argv[i])) {
                PrintUsage(*c, stdout);
                return 0;
            }
    return c->run(argc - 1, argv + 1);
}

bool ParseFinite(const char* text, double* out)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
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
    if (*end || errno == ERANGE || v < low || v > high) return false;
    *out = v;
    return true;
}
