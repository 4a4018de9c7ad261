// Inside the platform layer only: what each system's services (os_*.cpp) ask
// of the window system's backends: whether SDL's video runs (window_sdl.cpp),
// and the headless script (window_headless.cpp).
#pragma once

// 1 when the desktop's window system (SDL video) is running.
int PlatformVideoStarted();

// Records a message box and returns the scripted answer.
int HeadlessScriptMessageBox(const char* text, const char* title, int kind);
// The scripted local time.
void HeadlessScriptLocalTime(int* hour, int* minute, int* second);
// Records a target that would have been opened.
void HeadlessScriptShellOpen(const char* target);

// Forgets an end asked for by a signal, and arms the handlers again when the
// program catches them (HeadlessReset, between tests).
void PlatformEndSignalsReset();
