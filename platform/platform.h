// Platform services besides the window: message boxes, local time, opening a
// target with the desktop, a monotonic clock and sleeping. Each works on the
// real desktop and on the scripted headless backend (platform/headless.h).
#pragma once
#include <cstdint>

// Message box kinds and answers.
inline constexpr int MB_KIND_OK = 0;              // one OK button
inline constexpr int MB_KIND_OKCANCEL_ERROR = 1;  // OK and Cancel, error icon
inline constexpr int MB_ANSWER_OK = 1;
inline constexpr int MB_ANSWER_CANCEL = 2;

// Shows a modal message box with `text` (lines split at '\n') and `title`, and
// waits for the answer. When no box can be shown the text goes to standard
// error as "title: text" and the answer is the Escape default (Cancel on an
// OK/Cancel box, else OK); headless, the box is logged and the scripted answer
// returned (HeadlessSetMessageBoxAnswer, OK by default).
int PlatformMessageBox(const char* text, const char* title, int kind);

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
void PlatformSleep(int ms);
