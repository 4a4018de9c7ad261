// Settings chosen in the setup dialog and kept in the settings store.
#pragma once

extern int show_setup;  // "Show setup": show the dialog at the next start
extern int bpp;         // "bpp": full-screen colour depth, 16 or 32
extern int windowed;    // "windowed": 1 = in a window
extern int sound_on;    // "sound"
extern int sfx_on;      // the three effects are loaded and played
extern int music_on;    // the music module is loaded and played
