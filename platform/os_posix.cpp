// Message boxes, local time and opening targets on Linux and other POSIX
// desktops.
#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/link_policy.h"
#include "platform/platform.h"

extern char** environ;

int PlatformMessageBox(const char* text, const char* title, int kind)
{
    text = text ? text : "";
    title = title ? title : "";
    if (HeadlessActive()) return HeadlessScriptMessageBox(text, title, kind);
    const SDL_MessageBoxButtonData ok_cancel[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_ANSWER_CANCEL, "Cancel"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_ANSWER_OK, "OK"},
    };
    const SDL_MessageBoxButtonData ok_only[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_ANSWER_OK, "OK"},
    };
    SDL_MessageBoxData data{};
    data.flags = kind == MB_KIND_OKCANCEL_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.title = title;
    data.message = text;
    data.buttons = kind == MB_KIND_OKCANCEL_ERROR ? ok_cancel : ok_only;
    data.numbuttons = kind == MB_KIND_OKCANCEL_ERROR ? 2 : 1;
    int answer = 0;
    if (PlatformVideoStarted() && SDL_ShowMessageBox(&data, &answer) == 0 && answer > 0) return answer;
    std::fprintf(stderr, "%s: %s%s", title, text, (*text && text[std::strlen(text) - 1] == '\n') ? "" : "\n");
    // Nobody saw the box, so nobody chose: answer as Escape would. OK on an
    // OK/Cancel box means "try again", and a caller that retries on OK would
    // otherwise spin for ever.
    return kind == MB_KIND_OKCANCEL_ERROR ? MB_ANSWER_CANCEL : MB_ANSWER_OK;
}

void PlatformLocalTime(int* hour, int* minute, int* second)
{
    if (HeadlessActive()) {
        HeadlessScriptLocalTime(hour, minute, second);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
}

int PlatformShellOpen(const char* target)
{
    if (!LinkMayOpen(target)) return 0;
    if (HeadlessActive()) {
        HeadlessScriptShellOpen(target);
        return 1;
    }
    // An argument vector, never a command line: the target reaches xdg-open as
    // one argument whatever characters it holds.
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return 0;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 1;
}

void PlatformRaiseThreadPriority()
{
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, gettid(), nice_now - 1);
}
