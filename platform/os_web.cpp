// Message boxes, local time, opening links and sleeping in the browser. The
// page (web/index.html) shows what the desktop would put in a message box,
// links open in tabs of their own, and a sleep returns to the page (ASYNCIFY)
// until it is over.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/link_policy.h"
#include "platform/platform.h"

namespace {

// clang-format off
// The page's error box: the first error stays, what follows from it does not
// replace it.
EM_JS(void, ShowPageError, (const char* text), {
    const message = UTF8ToString(text);
    if (typeof vusk === "object" && vusk.showError) vusk.showError(message);
});

// A new tab at `address` (relative to the page's own), with no way back to
// this page.
EM_JS(void, OpenTab, (const char* address), {
    window.open(new URL(UTF8ToString(address), document.baseURI).href, "_blank", "noopener");
});

// Copies the value of the address parameter `name` into `out` (room bytes,
// cut short if need be); returns its length, or -1 when there is none.
EM_JS(int, ReadPageParameter, (const char* name, char* out, int room), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return -1;
    stringToUTF8(value, out, room);
    return lengthBytesUTF8(value);
});
// clang-format on

// A document of the issue (LinkVerdict's LINK_DOCUMENT: inside the working
// folder) as a path relative to that folder, which is where the site holds it
// beside the page.
std::string IssueRelativePath(const char* target)
{
    const std::string folder = FilesRealPath(".");
    const std::string file = FilesRealPath(target);
    if (folder.empty() || file.size() <= folder.size()) return target;
    return file.substr(folder == "/" ? 1 : folder.size() + 1);
}

// The file's address relative to the page: each part percent-encoded.
std::string FileAddress(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~/", c) != nullptr;
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "HH:MM:SS" into its three numbers; false for anything else.
bool ParseClock(const std::string& text, int* hour, int* minute, int* second)
{
    int h = 0, m = 0, s = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &end) != 3) return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    *hour = h;
    *minute = m;
    *second = s;
    return true;
}

}  // namespace

int PlatformMessageBox(const char* text, const char* title, int kind)
{
    text = text ? text : "";
    title = title ? title : "";
    if (HeadlessActive()) return HeadlessScriptMessageBox(text, title, kind);
    std::fprintf(stderr, "%s: %s%s", title, text, (*text && text[std::strlen(text) - 1] == '\n') ? "" : "\n");
    // The page has no box to answer: a question is answered as Escape would
    // (Cancel: go on without what failed); every other box ends the run, and
    // the page shows its text in place of the magazine.
    if (kind == MB_KIND_OKCANCEL_ERROR) return MB_ANSWER_CANCEL;
    ShowPageError(text);
    return MB_ANSWER_OK;
}

void PlatformLocalTime(int* hour, int* minute, int* second)
{
    if (HeadlessActive()) {
        HeadlessScriptLocalTime(hour, minute, second);
        return;
    }
    // Tests fix the clock with ?clock=HH:MM:SS, as the kit's proofs fix it.
    static const std::string fixed = PlatformPageParameter("clock");
    if (ParseClock(fixed, hour, minute, second)) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
}

int PlatformShellOpen(const char* target)
{
    // The desktop's policy: web and mail addresses, and the issue's documents.
    if (!LinkMayOpen(target)) return 0;
    if (HeadlessActive()) {
        HeadlessScriptShellOpen(target);
        return 1;
    }
    const bool document = LinkVerdict(target).kind == LINK_DOCUMENT;
    OpenTab(document ? FileAddress(IssueRelativePath(target)).c_str() : target);
    return 1;
}

// The page has one thread, and the browser gives it no priorities.
void PlatformRaiseThreadPriority() {}

// No signals reach a page: closing its tab ends it with no word to the program.
void PlatformCatchEndSignals() {}
int PlatformEndRequested() { return 0; }

void PlatformSleep(int ms)
{
    // Not the C library's sleep, which would spin: the page runs meanwhile.
    if (ms > 0) emscripten_sleep(unsigned(ms));
}

std::string PlatformPageParameter(const char* name)
{
    char value[256];
    const int length = ReadPageParameter(name, value, int(sizeof value));
    return length < 0 ? std::string() : std::string(value);
}
