// The terminal the tools write to: whether it reads UTF-8 (one
// implementation per system: terminal_posix.cpp, terminal_win.cpp).
#pragma once

// True when text written to standard output is read as UTF-8: on POSIX
// systems the locale's character set says so (LC_ALL, else LC_CTYPE, else
// LANG); on Windows the console's output code page is UTF-8, or the output
// goes to a file or a pipe (where the programs write UTF-8 throughout).
bool PlatformTerminalUtf8();
