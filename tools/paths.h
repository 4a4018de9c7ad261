// File names between the command line (UTF-8 text) and std::filesystem. On
// Windows a path's narrow form is neither UTF-8 nor the program's code page,
// so a folder such as "Ausgabe März" must cross as UTF-8 explicitly; elsewhere
// these are the plain conversions.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path PathFromText(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string TextFromPath(const std::filesystem::path& path)
{
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}
