/*
 * Defines the globals the screens share: frame buffers, exit flags, input state and settings, with
 * their values before start-up changes them.
 */
#include "app/shell.h"

#include "app/display.h"
#include "app/settings.h"

uint32_t* screenbuf = nullptr;
uint32_t* pagebuf = nullptr;
uint32_t* fadebuf = nullptr;
int force_exit = 0;
int force_outro = 0;
char cmdline_arg[1024] = {};
bitmap_t full, help1, help2, topbar;

int lastkey = 0;
int mouse_x = 0, mouse_y = 0, mouse_button = 0;
int click_x = -1, click_y = -1;

int show_setup = 1, bpp = 32, windowed = 0, sound_on = 1, sfx_on = 1, music_on = 1;
