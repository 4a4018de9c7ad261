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

std::string Utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string KeyName() { return "HKEY_CURRENT_USER\\" + Utf8(settings_key); }

// The system's words for an error code, without the line break it ends with.
std::string SystemMessage(LSTATUS code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = text ? Utf8(text) : "error " + std::to_string(long(code));
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

}  // namespace

void SettingsStoreUseKey(const char* subkey) { settings_key = WideFromText(subkey); }

int SettingsStoreRead(const char* name, int32_t* value)
{
    if (!name) return 0;
    const std::wstring wname = WideFromText(name);
    return ReadValue(HKEY_CURRENT_USER, wname, value) || ReadValue(HKEY_LOCAL_MACHINE, wname, value) ? 1 : 0;
}

int SettingsStoreWrite(std::span<const settings_value_t> values, std::string* why)
{
    std::string reason;
    why = why ? why : &reason;
    why->clear();
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, settings_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
        *why = KeyName() + ": " + SystemMessage(opened);
        return 0;
    }
    int ok = 1;
    for (const settings_value_t& v : values) {
        const DWORD data = DWORD(uint32_t(v.value));
        const LSTATUS set = RegSetValueExW(key, WideFromText(v.name).c_str(), 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&data), sizeof data);
        if (set != ERROR_SUCCESS && ok) {
            *why = KeyName() + ": " + SystemMessage(set);
            ok = 0;
        }
    }
    RegCloseKey(key);
    return ok;
}

int SettingsStoreWritable(std::string* why)
{
    why->clear();
    // The key when it is there, else the one it would be made under; making
    // it here would leave a trace of a look.
    HKEY key = nullptr;
    LSTATUS r = RegOpenKeyExW(HKEY_CURRENT_USER, settings_key.c_str(), 0, KEY_SET_VALUE, &key);
    if (r == ERROR_FILE_NOT_FOUND) {
        const std::wstring parent = settings_key.substr(0, settings_key.rfind(L'\\'));
        r = RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_CREATE_SUB_KEY, &key);
        if (r == ERROR_FILE_NOT_FOUND) return 1;  // a missing Software\Vusk is made by the write
    }
    if (key) RegCloseKey(key);
    if (r == ERROR_SUCCESS) return 1;
    *why = KeyName() + ": " + SystemMessage(r);
    return 0;
}
