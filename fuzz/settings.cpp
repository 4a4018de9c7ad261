// The settings file's parser on arbitrary text: every name the program reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Show setup", "bpp", "windowed", "sound", ""}) {
        int32_t value = 0;
        SettingsParse(text, name, &value);
    }
    return 0;
}
