// vusk-tool preview [--dir D] [ARTICLE]: a window on one article that follows
// every save in the magazine's folder.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/preview.h"

namespace {

constexpr uint32_t KEEP_SHOWING_MS = 250;  // a frame again now and then: the window may have been covered

// What changed since the last time, on the terminal: the page and lint's messages.
void Tell(const preview_t& p, std::vector<std::string>* told, uint32_t ms)
{
    // Pages count from 0 inside and from 1 on the terminal. An article with no pages shows as 1/1.
    std::printf("vusk-tool preview: %s, page %d/%d (%u ms)\n", TerminalText(p.file).c_str(), p.page + 1,
                std::max(p.page_count, 1), ms);
    // The messages are compared as finished text, and the list is printed only when it differs
    // from the last one told. Turning pages therefore doesn't repeat it.
    std::vector<std::string> now;
    for (const lint_message_t& m : p.messages) now.push_back(TerminalText(LintFormat(m)));
    if (now != *told) {
        for (const std::string& line : now) std::printf("  %s\n", line.c_str());
        // Said only when earlier problems have gone; an article that starts without any prints
        // nothing about lint.
        if (now.empty() && !told->empty()) std::printf("  lint: no problems now\n");
        *told = now;
    }
    std::fflush(stdout);
}

}  // namespace

// After the set-up, one loop does all the work: take a key, look for changed files, show the
// frame, sleep briefly. Keys and saves alter only the preview state, and the frame goes to the
// window in a single place.
int CmdPreview(int argc, char** argv)
{
    tool_scope_t scope("preview");
    static constexpr cli_option_t options[] = {{"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    const char* dir = args.Get("--dir");
    const std::string article = args.positional.empty() ? std::string() : args.positional[0];
    // The folder is entered first, because PreviewStart looks for the article from the working
    // directory.
    if (dir && chdir(dir) != 0) return ToolFail(std::string("cannot enter '") + dir + "'");
    if (PlatformInit() != 1) return ToolFail("no display (is DISPLAY set?)");
    const std::string title = "Vusk preview" + (article.empty() ? std::string() : ": " + article);
    if (!InitDisplay(_W, _H, 32, 1, title.c_str())) return ToolFail("cannot open the window");
    preview_t p;
    uint32_t started = PlatformMillis();
    if (!PreviewStart(&p, article, 0)) {
        ToolSay("'" + article + "' is no article of the magazine and no file here");
        WindowDestroy(DisplayWindow());
        PlatformQuit();
        return 1;
    }
    std::vector<std::string> told;
    Tell(p, &told, PlatformMillis() - started);
    std::printf("vusk-tool preview: Left/Right pages, Up/Down articles, Esc ends; saving a file lays it out again\n");
    uint32_t shown_at = 0;
    // Starts out true so that the first pass shows the frame at once instead of waiting for the
    // interval.
    bool fresh = true;
    while (!force_exit) {
        PumpMessages();
        if (lastkey) {
            // The key is copied and cleared before it is handled, so one press acts once.
            const int key = lastkey;
            lastkey = 0;
            // Copies from before the key, to tell whether it moved to another page or article. A
            // key that moves nothing prints nothing and forces no redraw.
            const int page = p.page;
            const std::string file = p.file;
            started = PlatformMillis();
            // A true result means the key asks to end the preview.
            if (PreviewKey(&p, key)) break;
            if (page != p.page || file != p.file) {
                Tell(p, &told, PlatformMillis() - started);
                fresh = true;
            }
        }
        if (PreviewFilesChanged(&p)) {
            started = PlatformMillis();
            PreviewRefresh(&p);
            Tell(p, &told, PlatformMillis() - started);
            fresh = true;
        }
        // A change is shown at once; otherwise the same frame is repeated once more than 250 ms
        // have passed.
        if (fresh || PlatformMillis() - shown_at > KEEP_SHOWING_MS) {
            PresentFrame(p.frame.data(), _W * _H);
            shown_at = PlatformMillis();
            fresh = false;
        }
        // Keeps the loop from taking a whole processor while idle, yet short enough for keys to
        // feel immediate.
        PlatformSleep(10);
    }
    PreviewEnd(&p);
    // The loop can also end through force_exit, so the window is destroyed only if there still is
    // one.
    if (DisplayWindow()) WindowDestroy(DisplayWindow());
    PumpMessages();
    PlatformQuit();
    return 0;
}
