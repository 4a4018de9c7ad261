// The four settings and their store.
#include "shell/settings.h"

#include <cstdint>

#include "platform/settings_store.h"

int show_setup = 1, bpp = 32, windowed = 0, sound_on = 1, sfx_on = 1, music_on = 1;

void LoadSettings()
{
    show_setup = 1;
    bpp = 32;
    windowed = 0;
    int32_t v;
    if (SettingsStoreRead("Show setup", &v)) show_setup = v;
    if (SettingsStoreRead("bpp", &v)) bpp = v;
    if (SettingsStoreRead("windowed", &v)) windowed = v;
    if (SettingsStoreRead("sound", &v)) sound_on = v;
}

void SaveSettings()
{
    const settings_value_t values[] = {
        {"Show setup", show_setup}, {"bpp", bpp}, {"windowed", windowed}, {"sound", sound_on}};
    SettingsStoreWrite(values);
}
