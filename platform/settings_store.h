// The settings store: named 32-bit values in a text file, one "name=value"
// line each, in $XDG_CONFIG_HOME/vusk/settings.ini (~/.config/vusk/settings.ini
// when XDG_CONFIG_HOME is unset or empty).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string SettingsStorePath();

// Reads the value `name` from the store. Returns 1 and the value when the
// file is readable and holds a line "name=number" (decimal, optionally signed,
// or 0x hexadecimal, within 32 bits; blanks around either side ignored; the
// last such line wins); else 0 and `value` is untouched.
int SettingsStoreRead(const char* name, int32_t* value);

// The same lookup in the text of a settings file held in memory.
int SettingsParse(std::string_view text, const char* name, int32_t* value);

struct settings_value_t {
    const char* name;
    int32_t value;
};

// Writes the values, replacing those lines in the store and keeping every
// other line; creates the folder and the file when missing. The file is
// replaced whole (written beside it, then renamed), so a failed write leaves
// the stored values as they were. Returns 1 on success, else 0.
int SettingsStoreWrite(std::span<const settings_value_t> values);
