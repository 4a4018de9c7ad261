// The four settings and their store.
#include "shell/settings.h"

#include <cstdint>
#include <cstdio>

#include "platform/settings_store.h"

int show_setup = 1, bpp = 32, windowed = 0, sound_on = 1, sfx_on = 1, music_on = 1;

namespace {

constexpr const char* NOT_KEPT = "settings could not be saved: ";

bool failure_said = false;  // since the settings were loaded

}  // namespace

void LoadSettings()
{
    // A fresh load lets the next failed save speak once more.
    failure_said = false;
    show_setup = 1;
    bpp = 32;
    windowed = 0;
    int32_t v;
    // v has no initial value, so it is used only after a read that succeeded.
    if (SettingsStoreRead("Show setup", &v)) show_setup = v;
    if (SettingsStoreRead("bpp", &v)) bpp = v;
    if (SettingsStoreRead("windowed", &v)) windowed = v;
    if (SettingsStoreRead("sound", &v)) sound_on = v;
}

int SaveSettings()
{
    // These names must match the ones LoadSettings reads, or a saved value would not come back.
    const settings_value_t values[] = {
        {"Show setup", show_setup}, {"bpp", bpp}, {"windowed", windowed}, {"sound", sound_on}};
    std::string why;
    if (SettingsStoreWrite(values, &why)) return 1;
    // Two failed saves in a row print one line, yet both return 0.
    if (!failure_said) std::fprintf(stderr, "vusk: %s%s\n", NOT_KEPT, why.c_str());
    failure_said = true;
    return 0;
}

std::string SettingsProblem()
{
    std::string why;
    return SettingsStoreWritable(&why) ? std::string() : NOT_KEPT + why;
}
