// Settings chosen in the setup dialog and kept in the settings store.
#pragma once
#include <string>

extern int show_setup;  // "Show setup": show the dialog at the next start
extern int bpp;         // "bpp": full-screen colour depth, 16 or 32
extern int windowed;    // "windowed": 1 = in a window
extern int sound_on;    // "sound"
extern int sfx_on;      // the three effects are loaded and played
extern int music_on;    // the music module is loaded and played

// Sets show_setup 1, bpp 32, windowed 0 (sound_on keeps its value), then
// reads "Show setup", "bpp", "windowed" and "sound" from the settings store
// over them; a value missing or unreadable keeps its default. Reports nothing.
void LoadSettings();

// Writes the four values to the settings store. A failure changes nothing
// stored; it returns 0 after saying "settings could not be saved: PLACE:
// reason" on standard error (once after LoadSettings, however often it is
// tried).
int SaveSettings();

// Empty when the store can keep what START chooses now; else the line the
// setup dialog shows under its buttons, "settings could not be saved: PLACE:
// reason" (at every showing, as the dialog then comes back at every start).
std::string SettingsProblem();
