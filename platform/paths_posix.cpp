// Linux: the kernel names the executable in /proc/self/exe; file names are
// bytes.
#ifndef _WIN32
#include "platform/paths.h"

#include <unistd.h>

#include <vector>

std::string PlatformExecutableDir()
{
    // readlink cuts a long name short without saying so: a buffer it did not
    // fill to the end holds all of it.
    std::vector<char> buf(256);
    ssize_t n = 0;
    for (;;) {
        n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return {};
        if (size_t(n) < buf.size()) break;
        if (buf.size() >= (size_t(1) << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    std::string path(buf.data(), size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string TextFromPath(const std::filesystem::path& path) { return path.string(); }

std::string MemberNameFromPath(const std::filesystem::path& path) { return path.generic_string(); }

std::string SystemNameKey(std::string_view name) { return std::string(name); }

std::string SystemNameProblem(std::string_view) { return {}; }
#endif
