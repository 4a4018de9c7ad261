// Message boxes, ending requests, local time and opening targets on Windows.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/platform.h"
#include "platform/text_win.h"

namespace {

// File types that ShellExecute would run rather than open: programs, scripts
// (their command interpreters) and links to them.
constexpr std::string_view run_types[] = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".cpl", ".msi", ".msp", ".msc", ".lnk", ".url",         ".vbs",
    ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".ps1", ".hta", ".reg", ".inf", ".scf", ".jar", ".application",
};

bool SameNoCaseAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A target with a scheme of two or more letters ("http:", "mailto:") goes to
// that scheme's handler; "C:\..." is a drive, not a scheme. "file:" names a
// file like a plain path.
bool HasNonFileScheme(std::string_view t)
{
    size_t i = 0;
    while (i < t.size() && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') ||
                            (i > 0 && ((t[i] >= '0' && t[i] <= '9') || t[i] == '+' || t[i] == '-' || t[i] == '.'))))
        ++i;
    return i >= 2 && i < t.size() && t[i] == ':' && !SameNoCaseAZ(t.substr(0, i), "file");
}

// The file type of a path: from the last '.' after the last separator, with
// any query or fragment of a file: URL and trailing dots and blanks (which
// Windows drops) left off.
std::string_view FileType(std::string_view t)
{
    if (SameNoCaseAZ(t.substr(0, 5), "file:")) t = t.substr(0, t.find_first_of("?#"));
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.remove_suffix(1);
    const size_t sep = t.find_last_of("/\\:");
    const size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
    return t.substr(dot);
}

bool OpensAsProgram(const char* target)
{
    if (HasNonFileScheme(target)) return false;
    const std::string_view type = FileType(target);
    for (std::string_view t : run_types)
        if (SameNoCaseAZ(type, t)) return true;
    return false;
}

std::atomic<int> end_requested{0};
std::atomic<int> box_showing{0};
DWORD box_thread = 0;

BOOL CALLBACK CloseBox(HWND window, LPARAM)
{
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) && std::wcscmp(name, L"#32770") == 0) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// On a thread of the console's: the first Ctrl+C or Ctrl+Break asks for the
// end, and takes a box away as Escape would; the second is left to the
// default handler, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (end_requested.exchange(1)) return FALSE;
    if (box_showing.load()) EnumThreadWindows(box_thread, CloseBox, 0);
    return TRUE;
}

}  // namespace

void PlatformCatchEndSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int PlatformEndRequested() { return end_requested.load(); }

void PlatformEndSignalsReset() { end_requested.store(0); }

int PlatformMessageBox(const char* text, const char* title, int kind)
{
    text = text ? text : "";
    title = title ? title : "";
    if (HeadlessActive()) return HeadlessScriptMessageBox(text, title, kind);
    const UINT style =
        MB_SETFOREGROUND | MB_TOPMOST | (kind == MB_KIND_OKCANCEL_ERROR ? MB_OKCANCEL | MB_ICONERROR : MB_OK);
    int answer = 0;
    if (!PlatformEndRequested()) {  // after that a box would only hold the end up
        box_thread = GetCurrentThreadId();
        box_showing.store(1);
        answer = MessageBoxW(nullptr, WideFromText(PlatformBoxText(text).c_str()).c_str(), WideFromText(title).c_str(),
                             style);
        box_showing.store(0);
    }
    if (answer == IDOK) return MB_ANSWER_OK;
    if (answer == IDCANCEL) return MB_ANSWER_CANCEL;
    std::fprintf(stderr, "%s: %s%s", title, text, (*text && text[std::strlen(text) - 1] == '\n') ? "" : "\n");
    // No box could be shown: answer as Escape would (see the header).
    return kind == MB_KIND_OKCANCEL_ERROR ? MB_ANSWER_CANCEL : MB_ANSWER_OK;
}

void PlatformLocalTime(int* hour, int* minute, int* second)
{
    if (HeadlessActive()) {
        HeadlessScriptLocalTime(hour, minute, second);
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    *hour = now.wHour;
    *minute = now.wMinute;
    *second = now.wSecond;
}

int PlatformShellOpen(const char* target)
{
    // Never an option for the handler (as on Linux), and never a program or
    // script: ShellExecute would run those, through their interpreter, not
    // open them.
    if (!target || !*target || PlatformShellTargetRefused(target) || OpensAsProgram(target)) return 0;
    if (HeadlessActive()) {
        HeadlessScriptShellOpen(target);
        return 1;
    }
    // The shell's "open" with the target as the file and no parameters: it
    // reaches the handler as one argument, never through cmd.exe.
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    (void)com;
    const std::wstring file = WideFromText(target);
    const HINSTANCE r = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32 ? 1 : 0;
}

void PlatformRaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }
