// Start-up, the screens in their order, and shutdown.
#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/magazine_dir.h"
#include "app/setup.h"
#include "data/archive.h"
#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/outro.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

constexpr size_t SCREEN_BYTES = size_t(_W) * _H * 4;

}  // namespace

void ReadCommandLine(int argc, char** argv)
{
    cmdline_arg[0] = 0;
    if (argc > 1 && argv[argc - 1])
        std::snprintf(cmdline_arg, sizeof cmdline_arg, "%s", argv[argc - 1]);
}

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
        VuskException("- error loading clock-font!");
        return 0;
    }
    if (!InitEngine(_W, _H)) {
        VuskException("- can't init zo3d!");
        return 0;
    }
    full = LoadBitmap32("_full.jpg");
    help1 = LoadBitmap32("_help1.jpg");
    help2 = LoadBitmap32("_help2.jpg");
    topbar = LoadBitmap32("_topbar.jpg");
    if (!full.pixels || !help1.pixels || !help2.pixels || !topbar.pixels) {
        VuskException("- bitmaps not loaded!");
        return 0;
    }
    CheckProcessor();
    InitTextEngine();
    if (!LoadConfig()) {
        VuskException("- config not loaded!");
        return 0;
    }
    if (sfx_on) {
        LoadSfx(sfx_article, sound_article);
        LoadSfx(sfx_page, sound_page);
        LoadSfx(sfx_back, sound_back);
        if (!sfx_article.data || !sfx_page.data || !sfx_back.data) {
            VuskException("- error loading sfx! (samples have to be 8-bit mono wav)");
            return 0;
        }
    }
    InitMenu();
    std::printf("+ loading 3d\n");
    if (!LoadScene(&outro_scene, "vuskspac.p3d"))
        return 0;
    if (!LoadKeyframes(&outro_scene.camera, "vuskspac.pkf"))
        return 0;
    return 1;
}

void FreeAll()
{
    StackheapFree(screenbuf);
    StackheapFree(pagebuf);
    StackheapFree(fadebuf);
    screenbuf = pagebuf = fadebuf = nullptr;
    for (bitmap_t* b : {&full, &help1, &help2, &topbar}) {
        StackheapFree(b->pixels);
        *b = bitmap_t{};
    }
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
        std::fprintf(stderr,
                     "vusk: no display: cannot open a window (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        return 1;
    }
    if (!RunSetup(cmdline_arg[0] != 0))
        return 0;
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
        CloseSound();
        return 1;
    }
    MenuLoop();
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
    const int status = Run(argc, argv);
    // Whatever way the run ended, close the windows left open (the loading
    // window after a failed load, the display after a failed music start),
    // so that a changed full-screen video mode is given back to the desktop.
    PlatformQuit();
    return status;
}
