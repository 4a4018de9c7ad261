// A settings store of one test's own, on each system: Linux the file under a
// temporary XDG_CONFIG_HOME, Windows a registry key of its own (under both
// roots, as the store reads them). What is stored reads back as the text
// file's "name=value" lines.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/portable.h"
#include "tests/support/builders.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "platform/settings_store.h"
#endif

class TestSettingsStore {
public:
    // `dir`: the test's temporary folder (Linux: the config home; Windows:
    // its name makes the key's).
    void Use(const std::string& dir)
    {
        dir_ = dir;
#ifdef _WIN32
        key_ = "Software\\Vusk\\Tests\\" + std::filesystem::path(dir).filename().string();
        Drop();
        SettingsStoreUseKey(key_.c_str());
#else
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
#endif
    }
    void Forget()
    {
#ifdef _WIN32
        Drop();
        SettingsStoreUseKey("Software\\Vusk\\Vusk");
#else
        unsetenv("XDG_CONFIG_HOME");
#endif
    }
    bool Exists() const
    {
#ifdef _WIN32
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
#else
        return std::filesystem::exists(File());
#endif
    }
    // The stored values, one "name=value" line each. Windows: in the order
    // the last Store named them, then the others in the store's own order.
    std::string Stored() const
    {
#ifdef _WIN32
        std::vector<std::string> names = order_;
        for (const char* n : {"Show setup", "bpp", "windowed", "sound"})
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        std::string out;
        for (const std::string& n : names) {
            DWORD v = 0, size = sizeof v, type = 0;
            if (RegGetValueA(HKEY_CURRENT_USER, key_.c_str(), n.c_str(), RRF_RT_ANY, &type, &v, &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD)
                out += n + "=" + std::to_string(int32_t(v)) + "\n";
        }
        return out;
#else
        return support::ReadFile(File());
#endif
    }
    // Stores "name=number" lines (Windows: as REG_DWORD values).
    void Store(const std::string& text)
    {
#ifdef _WIN32
        std::istringstream in(text);
        std::string line;
        HKEY key;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        order_.clear();
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = line.substr(0, eq);
            const DWORD v = DWORD(std::stol(line.substr(eq + 1)));
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
            order_.push_back(name);
        }
        RegCloseKey(key);
#else
        std::filesystem::create_directories(dir_ + "/vusk");
        std::ofstream(File()) << text;
#endif
    }

private:
#ifdef _WIN32
    void Drop()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
        order_.clear();
    }
    std::string key_;
    std::vector<std::string> order_;
#else
    std::string File() const { return dir_ + "/vusk/settings.ini"; }
#endif
    std::string dir_;
};
