// Linux: the kernel names the executable in /proc/self/exe.
#ifndef _WIN32
#include "platform/paths.h"

#include <unistd.h>

#include <climits>

std::string PlatformExecutableDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0 || size_t(n) >= sizeof buf - 1)  // nothing, or perhaps cut short
        return {};
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
#endif
