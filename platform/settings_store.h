// The settings store: named 32-bit values.
//   Linux and other POSIX systems: a text file, one "name=value" line each, in
//   $XDG_CONFIG_HOME/vusk/settings.ini (~/.config/vusk/settings.ini when
//   XDG_CONFIG_HOME is unset or empty).
//   Windows: REG_DWORD values under HKEY_CURRENT_USER\Software\Vusk\Vusk, read
//   there first and, for a value missing there, under HKEY_LOCAL_MACHINE.
//   The browser: the page's local storage, an entry per issue under the
//   issue's address (settings_store_web.cpp).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Reads the value `name`. Returns 1 and the value when it is stored and
// readable, else 0 and `value` is untouched. File: a line "name=number"
// (decimal, optionally signed, or 0x hexadecimal, within 32 bits; blanks
// around either side ignored; the last such line wins); a path that is not a
// regular file (a pipe, a device, a folder) counts as unreadable and is never
// opened, and of a file over 1 MiB only the lines that end within its first
// MiB are read; a file that reads shorter than it said (something else
// writing it in place) is read again. Registry: a 4-byte value of that name, whatever its type.
int SettingsStoreRead(const char* name, int32_t* value);

struct settings_value_t {
    const char* name;
    int32_t value;
};

// Writes the values. File: replaces those lines and keeps every other line,
// creating the folder and the file when missing; a file that could not be
// read whole (over 1 MiB, unreadable, not a regular file) is kept as
// "settings.ini.bak" beside it and a fresh file holds the values alone, so
// they are read back at the next start. The new file is written beside the
// old one under a name of this writer's own and renamed over it, so any
// number of programs may save at once (the last one's values stay, each
// whole), a reader never sees a file half written, and a failed write leaves
// the stored values as they were. Registry: creates or opens the user's key
// and writes REG_DWORD values; a key that cannot be opened for writing
// changes nothing. Returns 1 on success, else 0 and, when `why` is given, the
// place and the reason ("FOLDER: Permission denied").
int SettingsStoreWrite(std::span<const settings_value_t> values, std::string* why = nullptr);

// Whether a write could be kept now, found out as a write would go about it
// and leaving nothing behind. Returns 1, or 0 and *why as SettingsStoreWrite
// gives it.
int SettingsStoreWritable(std::string* why);

#ifdef _WIN32
// Tests: the key under both roots that the store uses instead of
// Software\Vusk\Vusk.
void SettingsStoreUseKey(const char* subkey);
#else
// The file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string SettingsStorePath();

// The same lookup as SettingsStoreRead in the text of a settings file held in
// memory.
int SettingsParse(std::string_view text, const char* name, int32_t* value);
#endif
