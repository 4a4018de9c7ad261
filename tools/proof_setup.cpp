// Opens a magazine the way start-up does, but on the headless platform, so
// that the tools can compose its screens into PNGs.
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "shell/pictures.h"
#include "shell/shell.h"
#include "tools/cli.h"
#include "tools/png.h"
#include "tools/proof.h"

namespace {

size_t reported_boxes = 0;
bool text_engine_open = false;

int Fail(const std::string& what)
{
    ProofReportErrors();
    ToolSay(what);
    return 0;
}

// A box's text without the line breaks at its end.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

uint32_t* NewFrame()
{
    auto* frame = static_cast<uint32_t*>(StackheapAlloc(size_t(_W) * _H * 4));
    if (frame) std::memset(frame, 0, size_t(_W) * _H * 4);
    return frame;
}

}  // namespace

int ProofReportErrors()
{
    // What the screens would have shown in boxes: the text errors recorded,
    // then what the platform logged.
    std::vector<aua_error_t> recorded;
    AuaTakeErrors(&recorded);
    for (const aua_error_t& e : recorded) ToolSay("Error: " + TerminalText(Trimmed(e.box)));
    int count = int(recorded.size());
    if (!HeadlessActive()) return count;
    const auto& boxes = HeadlessMessageBoxes();
    if (boxes.size() < reported_boxes) reported_boxes = 0;  // the log was reset
    for (; reported_boxes < boxes.size(); reported_boxes++, count++)
        ToolSay(boxes[reported_boxes].title + ": " + TerminalText(Trimmed(boxes[reported_boxes].text)));
    return count;
}

int ProofOpenText(const char* dir, int headless)
{
    if (dir && *dir && chdir(dir) != 0) {
        ToolSay(std::string("cannot enter '") + dir + "'");
        return 0;
    }
    if (headless) HeadlessEnable();
    PlatformInit();
    pfsetarchive("vusk.dat");
    StackheapInit(0);
    // Start-up's engine start leaves the floating-point unit rounding down,
    // and every article the reader sees is laid out so.
    std::fesetround(FE_DOWNWARD);
    if (!text_engine_open && !InitTextEngine()) return Fail("cannot start the text engine");
    text_engine_open = true;
    return 1;
}

int ProofOpenMagazine(const char* dir, int headless)
{
    if (!ProofOpenText(dir, headless)) return 0;
    screenbuf = NewFrame();
    pagebuf = NewFrame();
    fadebuf = NewFrame();
    if (!screenbuf || !pagebuf || !fadebuf) return Fail("out of memory for the screen buffers");
    if (!LoadClockFont()) return Fail("cannot load the clock digits \"_clkfont.bmp\"");
    const std::string failed = LoadSharedPictures();
    if (!failed.empty()) return Fail("cannot load the shared pictures:\n" + failed);
    CheckProcessor();
    if (!LoadConfig()) return Fail("cannot open the configuration \"vusk.cfg\"");
    InitMenu();
    if (ProofReportErrors() > 0) return Fail("the magazine reported errors while opening");
    return 1;
}

void ProofCloseMagazine()
{
    if (text_engine_open) CloseTextEngine();
    text_engine_open = false;
    FreeClockFont();
    FreeSharedPictures();
    for (uint32_t** f : {&screenbuf, &pagebuf, &fadebuf}) {
        StackheapFree(*f);
        *f = nullptr;
    }
}

int ProofMenu(const char* outdir)
{
    int pictures = MenuTopicCount() > 0 ? MenuTopicCount() : 1;
    for (int i = 0; i < pictures; i++) {
        DrawMenuScreen(screenbuf, i);
        std::string path = std::string(outdir) + "/menu-" + std::to_string(i) + ".png";
        if (ProofReportErrors() > 0) {
            ToolSay("errors while composing " + path);
            return -1;
        }
        if (!WritePNG(path.c_str(), screenbuf, _W, _H)) {
            ToolSay("cannot write " + path);
            return -1;
        }
        std::printf("+ %s\n", path.c_str());
    }
    return pictures;
}
