// Platform services besides the window: message boxes, local time, opening a
// target with the desktop, a monotonic clock and sleeping. Each works on the
// real desktop and on the scripted headless backend (platform/headless.h).
#pragma once
#include <cstdint>
#include <string>

// Message box kinds and answers.
inline constexpr int MB_KIND_OK = 0;              // one OK button
inline constexpr int MB_KIND_OKCANCEL_ERROR = 1;  // OK and Cancel, error icon
inline constexpr int MB_ANSWER_OK = 1;
inline constexpr int MB_ANSWER_CANCEL = 2;

// Shows a modal message box with `text` (lines split at '\n', wrapped as
// PlatformBoxText says) and `title`, and waits for the answer. A box that
// runs in a process of its own (SDL's on X11) ends with the program, however
// the program ends. When no box can be shown the text goes to standard
// error as "title: text" and the answer is the Escape default (Cancel on an
// OK/Cancel box, else OK); headless, the box is logged and the scripted answer
// returned (HeadlessSetMessageBoxAnswer, OK by default).
int PlatformMessageBox(const char* text, const char* title, int kind);

// The longest line of a message box's text, in characters.
inline constexpr int MB_LINE_MAX = 70;

// `text` as a message box shows it (on every system; the headless log and
// standard error get it as given): each line longer than MB_LINE_MAX
// characters (a UTF-8 sequence counts as one) broken at blanks into lines of
// at most that many. A file name (a word with '/' or '\\' in it) is never
// broken where it fits on a line, and begins the next line when it does not
// fit where the line stands; an absolute path ("/...", "~/...", "C:\\...")
// takes the rest of its line with it, as a folder's name may hold blanks.
// What is longer than a line gets lines of its own, each ending after a
// separator where one lies within it, else at a blank, else after
// MB_LINE_MAX characters. The text's own line breaks stay.
std::string PlatformBoxText(const std::string& text);

// Ending from outside. From this call on, SIGTERM, SIGINT and SIGHUP
// (Windows: Ctrl+C and Ctrl+Break in the console it was started from) ask the program to end
// as the close box does: at the next message poll every window gets MSG_CLOSE
// (once each, a window made later at its first poll), and a message box on
// screen is taken away and answers as Escape. A second one ends the process at
// once, by the signal's default action. For the magazine; the kit and the
// suites keep the default actions.
void PlatformCatchEndSignals();
// 1 once an end was asked for that way.
int PlatformEndRequested();

// The local wall-clock time of day (hour 0-23, minute 0-59, second 0-59);
// headless: the time set by HeadlessSetLocalTime (12:00:00 by default).
void PlatformLocalTime(int* hour, int* minute, int* second);

// Opens `target` (an address or a file name) with the desktop's handler when
// the link policy lets it (LinkVerdict, platform/link_policy.h: http:,
// https: and mailto: addresses and the documents); a refused target
// opens nothing and its reason goes to standard error as one line. Never
// through a command interpreter: Linux starts "xdg-open target" from an
// argument vector and returns at once, the child reaped in the background;
// Windows uses the shell's "open" (ShellExecuteW). Returns 1 when the handler
// was started, else 0. Headless: the target is recorded (HeadlessShellOpens)
// and nothing is started.
int PlatformShellOpen(const char* target);

// Milliseconds from a monotonic clock with an arbitrary origin; wraps after
// about 49 days, so compare differences only.
uint32_t PlatformMillis();

// Raises the calling thread one step above normal priority where the system
// allows it; refused quietly otherwise.
void PlatformRaiseThreadPriority();

// Suspends the calling thread for `ms` milliseconds (nothing for ms <= 0).
// In the browser the page runs meanwhile (and sound, timers and input).
void PlatformSleep(int ms);

// Where sound and full screen may start only after the reader's gesture (the
// browser), shows `text` centred and waits for a click or a key other than
// Esc, which is taken and not passed on; elsewhere returns at once.
void PlatformAwaitGesture(const char* text);

// Where full screen needs the reader's gesture (the browser), asks for it now,
// right after one (START, or PlatformAwaitGesture); a refusal leaves the
// program in the page. Elsewhere nothing: the display sets its mode itself.
void PlatformRequestFullScreen();

// The value of the page's address parameter `name` (?name=value) in the
// browser, where tests fix the clocks through them; "" when it has none, and
// always elsewhere.
std::string PlatformPageParameter(const char* name);
