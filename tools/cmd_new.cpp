// vusk-tool new DIR [--title T] [--date D]: a complete issue that starts at
// once. Everything lies loose in DIR (a loose file wins over the archive), so
// the maker can change any file and look again; README.txt there lists every
// file and what it is for.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gen.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    "!music main tune.xm\n"
    "!sound article article.wav\n"
    "!sound page page.wav\n"
    "!sound back back.wav\n"
    "topic start Getting started\n"
    "start welcome.aua Next steps~the editors\n";

// The first article, in Markdown: what a maker edits first. `vusk-tool
// import` makes welcome.aua of it, as the maker will after each change.
constexpr const char* kArticle = R"(# Your new issue

*what to do next*

This issue was made by `vusk-tool new`, and it already works: you are reading
it. Everything it needs lies loose in its folder, and the file `README.txt`
there says what each one is for. Change one thing at a time and look at the
result after each step.

**The articles** are written in Markdown, like `welcome.md`, the source of this
page: `# Title` and `## Heading` for headings, `*italic*` and `**bold**`,
`[text](https://example.org)` for a link, `![](picture.jpg)` for a picture on a
line of its own, `-` or `1.` for lists, and a line of `---` alone to start a new
page. After each change:

    vusk-tool import welcome.md

makes `welcome.aua`, the article the magazine reads, breaks its pages where they
are full and checks it. Plain text files (`.txt`) import too.

---

## The configuration

`vusk.cfg` lists the menu's topics and the articles of each topic. A line
`topic KEY Title` adds an entry to the menu; every line that starts with that
KEY is one of its articles, in the order of the file: the article's file name,
then its list text, the title and the author split by a tilde. It is Latin-1
text: `vusk-tool gen text vusk.cfg vusk.cfg` converts one saved as UTF-8.

    topic start Getting started
    start welcome.aua Next steps~the editors
    start second.aua My first article~me

A second article is one Markdown file and one line here away.

---

## Look before your readers do

Run these in the issue's folder after every change:

- `vusk-tool lint` checks that every page shows what it says
- `vusk-tool preview` opens a window that follows your edits
- `vusk-tool proof -o pages` sets every page as a PNG picture
- `vusk` starts the magazine itself

**Lint** names the file, the line and the page of every problem: a picture or
font that is missing, text that runs past the bottom of a page, a picture over
the text, a character the font has no glyph for.

**Limits that bite:** ten font files for the whole issue, the menu's two
included; 50 pages an article; 40 links and 10 pictures a page; 64 lines in the
configuration.

---

## Pictures, sound and the outro

**Pictures** are BMP (24-bit, or 8-bit with a palette) or JPEG files. The
screens' own pictures carry the issue's title and date: make them again with
`vusk-tool gen images . --shared --title "My issue" --date "June 2026"`, or
paint your own in the same sizes.

**The music** is `tune.xm`, a short XM module; any XM, MOD, S3M or IT module
will do. The three `!sound` lines name the effects for a new article, a page and
leaving, all 8-bit mono WAV files.

**The outro** plays when the reader leaves: a 3D scene built from `outro.desc`
with `vusk-tool scene build`, with textures from `vusk-tool texture`.
`README.txt` shows the commands that made it.

---

## Handing it out

When the issue is done, pack it:

    vusk-tool pack -o vusk.dat

The archive takes everything the magazine reads through it and says which files
must stay beside it: the fonts, the music module and any file a link opens. Give
your readers `vusk.dat` with those files, and the program.
)";

// Every file of a new issue and why it is there, for README.txt.
struct issue_file_t {
    // Readme pads this to 14 columns; the longest names here have 12 characters, which leaves a
    // gap of two spaces.
    const char* name;
    // Goes on the same README.txt line as the name and is not wrapped, so keep it to one short
    // line.
    const char* why;
};

// This table feeds README.txt and creates nothing. A file added to or dropped from MakeIssue needs
// its row changed here by hand. The serif and mono rows each stand for four font files.
const issue_file_t kFiles[] = {
    {"vusk.cfg", "the configuration: the menu's topics, their articles, the music and the effects"},
    {"welcome.md", "the first article as you write it, in Markdown (not packed)"},
    {"welcome.aua", "the article the magazine reads, made by vusk-tool import welcome.md"},
    {"_full.jpg", "the background of every screen, 640 x 480"},
    {"_help1.jpg", "the menu's help strip, 640 x 80, with the issue's title and date"},
    {"_help2.jpg", "the article screen's help strip, 640 x 80"},
    {"_topbar.jpg", "the article screen's top bar, 640 x 20"},
    {"_clkfont.bmp", "the clock's ten digits side by side, 60 x 11"},
    {"article.wav", "the effect for the next or previous article (8-bit mono WAV)"},
    {"page.wav", "the effect for a page turn (8-bit mono WAV)"},
    {"back.wav", "the effect for leaving an article (8-bit mono WAV)"},
    {"tune.xm", "the music, an XM module; read from disk, never from the archive"},
    {"verdana.TTF", "the body font, also the menu's and the article list's"},
    {"verdanaB.TTF", "its bold, also the article list's"},
    {"verdanaI.TTF", "its italic"},
    {"verdanaZ.TTF", "its bold italic"},
    {"serif.TTF", "<font serif>, with serifB, serifI, serifZ.TTF for bold, italic, bold italic"},
    {"mono.TTF", "<font mono>, with monoB, monoI, monoZ.TTF"},
    {"vuskspac.p3d", "the outro's scene, built from outro.desc"},
    {"vuskspac.pkf", "the outro's camera path, built with it"},
    {"lens.bmp", "the lens flare's glow; the 3D engine does not start without it"},
    {"stars.bmp", "the outro's star sky"},
    {"planet.bmp", "the outro's planet"},
    {"rings.bmp", "the planet's glowing rings"},
    {"outro.desc", "the outro's description, the source of vuskspac.p3d and .pkf (not packed)"},
    {"README.txt", "this file (not packed)"},
};

// The outro: a planet with rings behind the last page, which hangs on a
// screen in front of the camera, and a sun that flares.
constexpr const char* kOutro = R"(# The outro of a new issue: the last page on a screen, a ringed planet
# behind it and a sun. Scene time in tenths of a second; about 30 seconds.
# Rebuild: vusk-tool scene build outro.desc -o vuskspac.p3d --keys vuskspac.pkf
# The format is described in the project's docs/scene-format.md.

model sky                 # star sphere seen from inside
  sphere 5000 16 8
  texture stars
  mapping spherical 4 2
  flags affine
  flip
end

model planet
  sphere 300 24 16
  texture planet
  key 0    0 -60 1100   0 0 0
  key 300  0 -60 1100   0 50 0
end

model rings               # additive glow round the planet
  torus 450 16 64 6
  texture rings
  texsize 64 64
  flags add
  parent planet
  key 0 0 0 0  18 0 0
end

model screen              # the magazine's last page, on the standard texture
  plane 200 100 1 1
  texsize 512 256
  mapping planar 1 -1
  key 0 0 0 0  -90 0 0
end

sun sun
  at -1500 700 2600
  light 1 100
end

camera
  key 0    0 0 -110
  key 100  -90 40 -420
  key 100  60 90 -640
  key 100  0 60 -520
  target 0    0 0 0
  target 100  0 0 200
  target 100  0 -20 900
  target 100  0 -40 1100
end
)";

// vusk-tool texture arguments for the outro's textures.
const std::vector<std::vector<std::string>> kTextures = {
    {"stars", "stars.bmp", "--size", "256", "--scale", "3", "--color", "1a1040", "--seed", "5"},
    {"marble", "planet.bmp", "--size", "256", "--scale", "3", "--color", "5a2a10", "--color2", "e0a060", "--seed", "2"},
    {"gradient", "rings.bmp", "--size", "64", "--color", "103060", "--color2", "60c0e0"},
    {"lens", "lens.bmp", "--size", "128"},
};

// Calls a command function as the command line would. The first element of args takes the place of
// argv[0], so it holds the command's own name, and the real arguments follow. args is taken by
// value because the command gets writable char pointers, which stay valid until this returns. The
// array has no closing null pointer, so the command must go by argc.
int Run(int (*command)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    // The loop needs a reference: with a copy, each pointer would refer to a string that is gone
    // after its turn.
    for (std::string& a : args) argv.push_back(a.data());
    return command(int(argv.size()), argv.data());
}

// Passes the characters on as bytes without converting them, so the encoding is the caller's
// choice. The name is relative to the working directory.
bool WriteText(const char* name, const std::string& text)
{
    return WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Builds the default date from its own table, so the month is in English whatever the locale.
// tm_mon counts from 0 and tm_year from 1900: 5 and 126 give "June 2026". If the local time cannot
// be had, the text is "this month".
std::string ThisMonth()
{
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    std::time_t now = std::time(nullptr);
    std::tm* t = std::localtime(&now);
    return t ? std::string(months[t->tm_mon]) + " " + std::to_string(1900 + t->tm_year) : "this month";
}

// Expects title and date in UTF-8, as the user gave them, not the Latin-1 forms made for the
// pictures. The text is put together in memory; MakeIssue writes it.
std::string Readme(const std::string& title, const std::string& date)
{
    std::string r = "This is \"" + title + "\", " + date +
                    ", a Vusk issue made by vusk-tool new.\n\n"
                    "Start it here with `vusk`; check it with `vusk-tool lint`; watch an article\n"
                    "while you edit it with `vusk-tool preview`; see every page with\n"
                    "`vusk-tool proof -o pages`. When it is done, `vusk-tool pack -o vusk.dat`\n"
                    "packs what the magazine reads through the archive and names what must stay\n"
                    "beside it (the fonts, the music, files that links open).\n\n"
                    "Every file the magazine needs, and why:\n\n";
    for (const issue_file_t& f : kFiles) {
        std::string name = f.name;
        // "vusk.cfg" has 8 characters and gets 6 spaces, "_full.jpg" has 9 and gets 5, so the
        // descriptions line up. The size is compared first because 14 minus a longer size would
        // wrap round to a huge unsigned number; such a name gets a single space.
        r += "  " + name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') + f.why + "\n";
    }
    // The commands in this text are typed out, not derived from the calls in MakeIssue, so a
    // change to one must be made in the other.
    r += "\nThe fonts are DejaVu Sans, Serif and Sans Mono, under the names the magazine\n"
         "asks for: a family name and B, I, Z for bold, italic, bold italic. At most ten\n"
         "font files can be in use in the whole issue, the menu's two included. A font\n"
         "is read loose when it lies beside vusk.dat, else from inside it (pack --fonts).\n\n"
         "How the generated files were made (run again to change them):\n\n"
         "  vusk-tool gen images . --shared --title \"" +
         title + "\" --date \"" + date +
         "\"\n"
         "  vusk-tool gen sfx article article.wav   (and page, back)\n"
         "  vusk-tool gen music tune.xm --short\n";
    // These lines come from the table that MakeIssue runs, so the printed texture commands match
    // what was really done.
    for (const auto& t : kTextures) {
        r += "  vusk-tool texture";
        // Arguments are joined by a space without quoting, so an entry of kTextures must not
        // contain spaces or characters special to a shell.
        for (const std::string& a : t) r += " " + a;
        r += "\n";
    }
    r += "  vusk-tool scene build outro.desc -o vuskspac.p3d --keys vuskspac.pkf\n"
         "  vusk-tool gen fonts .\n"
         "  vusk-tool import welcome.md\n";
    return r;
}

// The issue's files, made in the working directory.
// Title and date come in Latin-1 for the pictures and as given (UTF-8) for README.txt.
bool MakeIssue(const std::string& title, const std::string& date, const std::string& utf8_title,
               const std::string& utf8_date)
{
    // Each step writes by a relative name, so the issue's folder must already be the working
    // directory. The first step that fails ends the sequence, and nothing in this function removes
    // what earlier steps wrote.
    if (!GenFonts(".")) return false;
    images_opts_t images;
    images.title = title;
    images.date = date;
    // The counterpart of --shared in the command that README.txt shows.
    images.shared_only = true;
    if (!GenImages(".", images)) return false;
    // Makes article.wav, page.wav and back.wav, the names that the !sound lines of kConfig refer
    // to; rename them in both places.
    for (const char* s : {"article", "page", "back"})
        if (!GenSfx(s, (std::string(s) + ".wav").c_str())) return false;
    if (!GenMusic("tune.xm", true)) return false;
    // These sources must exist before the later steps: the scene build reads outro.desc and the
    // import reads welcome.md.
    if (!WriteText("vusk.cfg", kConfig) || !WriteText("outro.desc", kOutro) || !WriteText("welcome.md", kArticle))
        return false;
    // Each row is copied, not referenced, because the table is const and the command name still
    // has to go in front: {"lens", "lens.bmp", ...} becomes {"texture", "lens", "lens.bmp", ...}.
    for (auto t : kTextures) {
        t.insert(t.begin(), "texture");
        if (Run(CmdTexture, t) != 0) return false;
    }
    if (Run(CmdSceneBuild, {"build", "outro.desc", "-o", "vuskspac.p3d", "--keys", "vuskspac.pkf"}) != 0) return false;
    // Last, so that the import's lint meets the whole issue.
    if (Run(CmdImport, {"import", "welcome.md"}) != 0) return false;
    // Written only when every other step has succeeded, so the import above runs while README.txt
    // does not exist yet.
    return WriteText("README.txt", Readme(utf8_title, utf8_date));
}

}  // namespace

// Checks the arguments, the target folder and the Latin-1 conversion before creating anything, so
// a call refused for one of these leaves the disk as it was. Returns 0 only for a complete issue.
int CmdNew(int argc, char** argv)
{
    tool_scope_t scope("new");
    static constexpr cli_option_t options[] = {{"--title", true}, {"--date", true}, {"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    // The folder may come as --dir or as a plain argument, but not both. The two are not compared,
    // so naming the same folder twice is refused as well.
    if (args.Has("--dir") && !args.positional.empty())
        return UsageError("the folder twice: --dir '" + std::string(args.Get("--dir")) + "' and '" +
                          args.positional[0] + "'");
    // --dir wins, then the plain argument; with neither, the empty string leads to the usage error
    // below.
    std::string dir = args.Get("--dir", args.positional.empty() ? "" : args.positional[0].c_str());
    std::string title = args.Get("--title", ""), date = args.Get("--date", "");
    if (dir.empty()) return UsageError("where? (DIR)");
    std::error_code ec;
    const fs::path dir_path = PathFromText(dir);
    // Passes a path that does not exist or an empty folder; a file, or a folder holding anything
    // at all, is refused. The overloads with ec do not throw, and is_empty answers false on an
    // error, so a folder that cannot be read is refused too.
    if (fs::exists(dir_path, ec) && !(fs::is_directory(dir_path, ec) && fs::is_empty(dir_path, ec)))
        return ToolFail(dir + ": exists and is not an empty folder; nothing was written");
    if (title.empty()) {
        // Takes the default title from the folder's name. The path is made absolute first so that
        // "." works: in /home/u/issue1 it becomes /home/u/issue1/. and, normalized,
        // /home/u/issue1/ with an empty last part. Its parent path drops the slash, and the title
        // is "issue1".
        fs::path name = fs::absolute(dir_path, ec).lexically_normal();
        if (!name.has_filename()) name = name.parent_path();
        title = TextFromPath(name.filename());
    }
    // Reached when the path has no last name, as with the root folder, or when the absolute path
    // could not be found.
    if (title.empty()) title = "A new issue";
    if (date.empty()) date = ThisMonth();
    // The strip is set in Latin-1, as everything the magazine shows.
    std::vector<uint8_t> latin1_title, latin1_date;
    int bad_line = 0;
    // A title taken from the folder's name goes through this too, so a folder named in Greek
    // letters is refused unless --title gives another one.
    if (!ConvertArticleText(title, latin1_title, bad_line) || !ConvertArticleText(date, latin1_date, bad_line))
        return UsageError("the title and the date must be Latin-1 characters");
    made_folders_t made;
    const fs::path home = fs::current_path(ec);
    // ec still holds the result of reading the current folder in the line before, not that of
    // Make. Without a known home there would be no way back after the switch below.
    if (!made.Make(dir_path) || ec) return ToolFail(dir + ": cannot create the folder");
    // The working directory belongs to the whole process. From here until the switch back, a
    // relative dir_path no longer leads to the issue.
    fs::current_path(dir_path, ec);
    if (ec) return ToolFail(dir + ": cannot enter the folder");
    // Both encodings are passed: an é is one byte, E9, for the pictures and two, C3 A9, for
    // README.txt. The result is kept in ok, not returned at once, so that the way back is taken
    // after a failure too.
    const bool ok = MakeIssue(std::string(latin1_title.begin(), latin1_title.end()),
                              std::string(latin1_date.begin(), latin1_date.end()), title, date);
    // Comes before the returns below, so that a relative dir_path means the same folder again when
    // made goes out of scope.
    fs::current_path(home, ec);
    if (!ok) return ToolFail(dir + ": the issue is incomplete (see above)");
    // Called only once the issue is complete; every failing return leaves without it.
    made.Keep();
    // Prints the folder as the user typed it, which suits a cd from the directory the command was
    // started in.
    std::printf("%s: a new issue. Next: cd %s && vusk-tool lint && vusk (README.txt lists every file)\n", dir.c_str(),
                dir.c_str());
    return 0;
}
