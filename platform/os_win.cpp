// Message boxes, ending requests, local time and opening targets on Windows.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/link_policy.h"
#include "platform/platform.h"
#include "platform/text_win.h"

namespace {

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
    // ShellExecute runs programs and scripts rather than open them: the
    // policy lets none through.
    if (!LinkMayOpen(target)) return 0;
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
