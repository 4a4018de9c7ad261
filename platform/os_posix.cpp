// Message boxes, ending signals, local time and opening targets on Linux and
// other POSIX desktops.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include "platform/headless.h"
#include "platform/headless_hooks.h"
#include "platform/link_policy.h"
#include "platform/platform.h"

extern char** environ;

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// SDL shows a box on X11 from a child process of its own, a fork of ours.
// The child learns here whether it is such a box (the fork came while one
// was asked for), and the parent's signal handler learns its pid: both
// through a page the two processes share.
struct box_share_t {
    std::atomic<int> child{0};  // the box's process while it shows, else 0
    std::atomic<int> end{0};    // an end was asked for: the box must go
};
box_share_t* box_share = nullptr;
volatile sig_atomic_t box_showing = 0;
pid_t box_parent = 0;

std::atomic<int> end_requested{0};
bool catching = false;

void DefaultActions()
{
    for (const int s : END_SIGNALS) signal(s, SIG_DFL);
}

void OnEndSignal(int signal_number)
{
    // A program that does not end when asked ends when asked again: the
    // second takes its default action, whichever thread the two reached.
    if (end_requested.exchange(1)) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    DefaultActions();
    if (box_share) {
        box_share->end.store(1);
        if (const int child = box_share->child.load(); box_showing && child > 0) kill(child, SIGTERM);
    }
}

void ArmEndSignals()
{
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : END_SIGNALS) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (const int s : END_SIGNALS) sigaction(s, &action, nullptr);
}

// Runs in every child that fork() makes. The box's child takes the default
// actions, dies with its parent however the parent dies (Linux), and says
// who it is; one made after an end was asked for ends at once.
void InBoxChild()
{
    if (!box_showing || !box_share) return;
    DefaultActions();
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != box_parent) _exit(1);  // the parent died before the line above
    box_share->child.store(getpid());
    if (box_share->end.load()) _exit(1);
}

bool PrepareBoxChild()
{
    if (!box_share) {
        void* page = mmap(nullptr, sizeof(box_share_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return false;
        box_share = new (page) box_share_t;
        pthread_atfork(nullptr, nullptr, InBoxChild);
    }
    box_parent = getpid();
    box_share->child.store(0);
    box_share->end.store(end_requested.load());
    return true;
}

}  // namespace

void PlatformCatchEndSignals()
{
    catching = true;
    ArmEndSignals();
}

int PlatformEndRequested() { return end_requested.load(); }

void PlatformEndSignalsReset()
{
    end_requested.store(0);
    if (box_share) box_share->end.store(0);
    if (catching) ArmEndSignals();
}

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
    const std::string shown = PlatformBoxText(text);
    SDL_MessageBoxData data{};
    data.flags = kind == MB_KIND_OKCANCEL_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.title = title;
    data.message = shown.c_str();
    data.buttons = kind == MB_KIND_OKCANCEL_ERROR ? ok_cancel : ok_only;
    data.numbuttons = kind == MB_KIND_OKCANCEL_ERROR ? 2 : 1;
    int answer = 0;
    // After an end was asked for, a box would only hold the end up: its text
    // goes to standard error.
    if (PlatformVideoStarted() && !PlatformEndRequested() && PrepareBoxChild()) {
        box_showing = 1;
        const int shown_ok = SDL_ShowMessageBox(&data, &answer) == 0;
        box_showing = 0;
        box_share->child.store(0);
        if (shown_ok && answer > 0) return answer;
    }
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
