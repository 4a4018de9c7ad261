// The settings file from the fuzzer: every name the program reads is parsed
// from the text, then the text is stored as the settings file, the four
// values are written over it as START writes them, and each must read back
// (whatever the file held, what is chosen is what the next start reads).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/settings_store.h"
#include "tests/support/temp_folder.h"

namespace {

bool Start()
{
    // In memory where the system offers it: every input is written and renamed.
    static const support::temp_folder_t folder("vusk-fuzz-settings", false,
                                               std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
    if (!folder.made()) return false;
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    std::filesystem::create_directories(folder / "vusk");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Show setup", "bpp", "windowed", "sound", ""}) {
        int32_t value = 0;
        SettingsParse(text, name, &value);
    }
    if (!started) return 0;
    const std::string path = SettingsStorePath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const int32_t seed = size ? data[0] : 7;
    const settings_value_t values[] = {{"Show setup", seed & 1}, {"bpp", seed * 3}, {"windowed", -seed}, {"sound", 0}};
    if (!SettingsStoreWrite(values)) std::abort();
    for (const settings_value_t& v : values) {
        int32_t back = 12345;
        if (!SettingsStoreRead(v.name, &back) || back != v.value) std::abort();
    }
    return 0;
}
