// Where the running program lies on disk, for start-up's search for the
// magazine folder (one implementation per system: paths_posix.cpp, ...), and
// file names between program text (UTF-8) and std::filesystem.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The absolute folder of the running executable, without a trailing
// separator (symbolic links resolved); empty when the system cannot say.
std::string PlatformExecutableDir();

// On Windows a path's narrow form is neither UTF-8 nor the program's code
// page, so a folder such as "Ausgabe März" must cross as UTF-8 explicitly;
// elsewhere these are the plain conversions.
inline std::filesystem::path PathFromText(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string TextFromPath(const std::filesystem::path& path)
{
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}
