// Settings as REG_DWORD values under Software\Vusk\Vusk: written to the
// user's key (an ordinary user cannot write the machine's), read from it
// first, with the machine key for values the user's key lacks.
#include "platform/settings_store.h"

#include <windows.h>

#include <string>

#include "platform/text_win.h"

namespace {

std::wstring settings_key = L"Software\\Vusk\\Vusk";

// Reads a 4-byte value from the key under `root`; the stored type is not
// looked at, but a value of another size counts as unreadable.
bool ReadValue(HKEY root, const std::wstring& name, int32_t* value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, settings_key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD data = 0, size = sizeof data;
    const LSTATUS r = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || size != sizeof data) return false;
    *value = int32_t(data);
    return true;
}

}  // namespace

void SettingsStoreUseKey(const char* subkey) { settings_key = WideFromText(subkey); }

int SettingsStoreRead(const char* name, int32_t* value)
{
    if (!name) return 0;
    const std::wstring wname = WideFromText(name);
    return ReadValue(HKEY_CURRENT_USER, wname, value) || ReadValue(HKEY_LOCAL_MACHINE, wname, value) ? 1 : 0;
}

int SettingsStoreWrite(std::span<const settings_value_t> values)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settings_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    int ok = 1;
    for (const settings_value_t& v : values) {
        const DWORD data = DWORD(uint32_t(v.value));
        if (RegSetValueExW(key, WideFromText(v.name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                           sizeof data) != ERROR_SUCCESS)
            ok = 0;
    }
    RegCloseKey(key);
    return ok;
}
