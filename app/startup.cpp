// Start-up, the screens in their order, and shutdown.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/magazine_dir.h"
#include "app/setup.h"
#include "data/archive.h"
#include "data/stackheap.h"
#include "engine3d/effects.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/outro_screen.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/file_problem.h"
#include "shell/pictures.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

constexpr size_t SCREEN_BYTES = size_t(_W) * _H * 4;
constexpr const char* OUTRO_SCENE = "vuskspac.p3d";  // the outro's scene
constexpr const char* OUTRO_KEYS = "vuskspac.pkf";   // and its camera path

// What `vusk --help` prints (the manual page is made of it too).
constexpr const char* USAGE =
    "usage: vusk [ANYTHING]\n"
    "  Shows the magazine of the first of these folders that holds vusk.dat or\n"
    "  vusk.cfg: the working folder; the program's own folder; the installed\n"
    "  sample issue, ../share/vusk/magazine from the program's folder; the sample\n"
    "  issue built beside a program in its build folder (magazine).\n"
    "  It starts with a setup dialog (full screen or a window, 16 or 32 bit\n"
    "  colours, sound, whether to ask again); any argument shows the dialog even\n"
    "  when it is not to be asked again.\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "keys:\n"
    "  menu      Up, Down choose a topic; Enter opens it; Esc leaves (with the outro)\n"
    "  articles  Left, Right turn the page; Up, Down change the article; Esc back to\n"
    "            the menu; X, F9 leave at once, with the outro; a click opens a link\n"
    "  both      F1 music off and on\n"
    "  outro     any key starts the fade to black; a second one ends it\n"
    "files:\n"
    "  $XDG_CONFIG_HOME/vusk/settings.ini (~/.config/vusk/settings.ini) keeps the\n"
    "  setup dialog's choices; vusk-tool makes and checks magazines.\n";

}  // namespace

void ReadCommandLine(int argc, char** argv)
{
    cmdline_arg[0] = 0;
    if (argc > 1 && argv[argc - 1]) std::snprintf(cmdline_arg, sizeof cmdline_arg, "%s", argv[argc - 1]);
}

namespace {

// The names of what failed, one per line.
void AddLine(std::string* lines, const std::string& line)
{
    if (!lines->empty()) *lines += "\n";
    *lines += line;
}

// A loader's diagnostic line as the reason in a box: without its "- ".
const char* Reason(const char* line) { return std::strncmp(line, "- ", 2) ? line : line + 2; }

// Why the outro's scene did not load: the scene, or the texture or map it
// names that broke it, with the scene's own line.
std::string SceneProblem()
{
    const char* file = SceneProblemFile();
    if (!*file) return FileProblem(OUTRO_SCENE, "not a scene the outro can load");
    const char* why = TextureProblem(file);
    return FileProblem(file, *why ? why : "loads, but the scene cannot use it") + " (" + OUTRO_SCENE + ": " +
           Reason(SceneLoadProblem()) + ")";
}

// A sound effect that did not load: which "!sound" line names it, and why.
std::string SfxProblem(const char* which, const char* file)
{
    if (!*file) return std::string("vusk.cfg: no \"!sound ") + which + "\" line";
    return FileProblem(file, SfxLoadProblem());
}

// The browser's tests open the page with ?outro=T,T,... (scene times, each
// a whole number of ticks, 0.2 units): the outro then shows the frame of each
// time in turn, until a key, as vusk-tool outro --at renders it, and plays
// on from the last. Elsewhere the page parameter is always empty.
std::vector<uint32_t> held_ticks;  // the times, as ticks after the outro's start
size_t held_next = 0;
uint32_t held_start = 0;

void HoldOutroFrame(int)
{
    if (lastkey != 0 && held_next < held_ticks.size()) {
        lastkey = 0;  // the key moves on: it does not start the fade
        ++held_next;
    }
    if (held_next < held_ticks.size()) ticks.store(int32_t(held_start + held_ticks[held_next]));
}

void HoldOutroAtPageTimes()
{
    const std::string times = PlatformPageParameter("outro");
    held_ticks.clear();
    held_next = 0;
    for (const char* at = times.c_str(); *at;) {
        char* end = nullptr;
        const double t = std::strtod(at, &end);
        if (end == at || !(t >= 0 && t < 1e6)) break;
        held_ticks.push_back(uint32_t(t * 5 + 0.5));
        at = *end == ',' ? end + 1 : end;
    }
    if (held_ticks.empty()) return;
    // The outro takes its start from the clock as it finds it; nothing runs
    // in between on the page's one thread.
    held_start = uint32_t(ticks.load());
    SetOutroFrameHook(HoldOutroFrame);
}

}  // namespace

int LoadAll()
{
    if (!StackheapInit(0)) {
        VuskException("- error allocin' stackheap!");
        return 0;
    }
    screenbuf = static_cast<uint32_t*>(StackheapAlloc(SCREEN_BYTES));
    pagebuf = static_cast<uint32_t*>(StackheapAlloc(SCREEN_BYTES));
    fadebuf = static_cast<uint32_t*>(StackheapAlloc(SCREEN_BYTES));
    if (!screenbuf || !pagebuf || !fadebuf) {
        VuskException("- error allocating screen page!");
        return 0;
    }
    if (!LoadClockFont()) {
        // A picture that loads and still gives no digits is too narrow.
        const char* why = *ImageProblem() ? ImageProblem() : "cannot be cut into ten digits";
        VuskExceptionWith("- error loading clock-font!", FileProblem(CLOCK_FONT_FILE, why));
        return 0;
    }
    if (!InitEngine(_W, _H)) {
        // The flare picture is the one file the engine cannot start without.
        if (*LensProblem())
            VuskExceptionWith("- can't init zo3d!", FileProblem("lens.bmp", LensProblem()));
        else
            VuskException("- can't init zo3d!");
        return 0;
    }
    std::string failed = LoadSharedPictures();
    if (!failed.empty()) {
        VuskExceptionWith("- bitmaps not loaded!", failed);
        return 0;
    }
    CheckProcessor();
    InitTextEngine();
    ShowTextErrors();
    if (!LoadConfig()) {
        VuskExceptionWith("- config not loaded!", FileProblem("vusk.cfg"));
        return 0;
    }
    if (sfx_on) {
        const struct {
            sfx_t* effect;
            const char* which;
            const char* file;
        } effects[] = {
            {&sfx_article, "article", sound_article}, {&sfx_page, "page", sound_page}, {&sfx_back, "back", sound_back}};
        for (const auto& e : effects)
            if (!LoadSfx(*e.effect, e.file) && !e.effect->data) AddLine(&failed, SfxProblem(e.which, e.file));
        if (!failed.empty()) {
            VuskExceptionWith("- error loading sfx! (samples have to be 8-bit mono wav)", failed);
            return 0;
        }
    }
    // A font that does not load has shown its box; that ends the start-up
    // too, or the menu would show without its texts.
    const int font_errors = AuaErrorCount();
    InitMenu();
    ShowTextErrors();
    if (AuaErrorCount() != font_errors) return 0;
    std::printf("+ loading 3d\n");
    if (!LoadScene(&outro_scene, OUTRO_SCENE)) {
        VuskExceptionWith("- error loading 3d scene!", SceneProblem());
        return 0;
    }
    if (!LoadKeyframes(&outro_scene.camera, OUTRO_KEYS)) {
        VuskExceptionWith("- error loading 3d keyframes!", FileProblem(OUTRO_KEYS, Reason(KeyframesLoadProblem())));
        return 0;
    }
    return 1;
}

void FreeAll()
{
    StackheapFree(screenbuf);
    StackheapFree(pagebuf);
    StackheapFree(fadebuf);
    screenbuf = pagebuf = fadebuf = nullptr;
    FreeSharedPictures();
    if (sfx_on) {
        FreeSfx(sfx_article);
        FreeSfx(sfx_page);
        FreeSfx(sfx_back);
    }
    FreeScene(&outro_scene);
    FreeEngine();
    CloseTextEngine();
    FreeClockFont();
}

namespace {

int Run(int argc, char** argv)
{
    // TERM, INT and HUP end the run as the close box does, whatever screen
    // shows; SDL's own handlers, which would turn them into a quit event
    // that only some loops read, are not installed over these.
    PlatformCatchEndSignals();
    // Every data file name is relative to the magazine's folder.
    std::vector<std::string> looked_in;
    if (!EnterMagazineFolder(&looked_in)) {
        PlatformInit();  // without a display the box's text goes to standard error
        PlatformMessageBox(NoMagazineText(looked_in).c_str(), "Error", MB_KIND_OK);
        return 1;
    }
    pfsetarchive("vusk.dat");
    ReadCommandLine(argc, argv);
    if (PlatformInit() != 1) {
        const char* why = PlatformInitProblem();
        std::fprintf(stderr, "vusk: no display: cannot open a window: %s\n",
                     *why ? why : "is DISPLAY or WAYLAND_DISPLAY set?");
        return 1;
    }
    // A copy cut short would otherwise be blamed on the first file it lost.
    if (const std::string& damage = pfarchivedamage(); !damage.empty()) {
        std::printf("- %s\n", damage.c_str());
        DisplayError((damage + "\n\nCopy or download the issue again.").c_str());
        return 1;
    }
    if (!RunSetup(cmdline_arg[0] != 0)) return 0;
    if (!InitSound(sound_on ? 0 : 1)) {
        DisplayError("- Error on Initsound!");
        return 1;
    }
    // From here on the player thread runs; every early way out stops it
    // first, so that the process does not end with the thread still running.
    OpenLoadingWindow();
    PumpMessages();
    if (!LoadAll()) {
        CloseSound();
        return 1;
    }
    CloseLoadingWindow();
    if (!InitDisplay(_W, _H, bpp, windowed, "Vusk")) {
        CloseSound();
        return 1;
    }
    if (!StartMusic()) {
        VuskExceptionWith("- error starting music!", FileProblem(music_file, MusicProblem(), FILE_DISK));
        CloseSound();
        return 1;
    }
    MenuLoop();
    HoldOutroAtPageTimes();
    PlayOutro();
    StopMusic();
    CloseSound();
    FreeAll();
    StackheapClose();
    WindowDestroy(DisplayWindow());
    PumpMessages();
    std::fflush(stdout);
    return DisplayErrorReported() ? 1 : 0;
}

}  // namespace

int VuskMain(int argc, char** argv)
{
    if (argc == 2 && argv[1] && !std::strcmp(argv[1], "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && argv[1] && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vusk %s\n", VUSK_VERSION);
        std::fflush(stdout);
        return 0;
    }
    const int status = Run(argc, argv);
    // Whatever way the run ended, close the windows left open (the loading
    // window after a failed load, the display after a failed music start),
    // so that a changed full-screen video mode is given back to the desktop.
    PlatformQuit();
    return status;
}
