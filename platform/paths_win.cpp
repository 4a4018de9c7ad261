// Windows: the system names the executable's module file.
#ifdef _WIN32
#include <windows.h>

#include "platform/paths.h"

std::string PlatformExecutableDir()
{
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)  // nothing, or cut short
        return {};
    std::string path(buf, n);
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {};
    // "C:\" keeps its separator: "C:" alone would mean that drive's working folder.
    return slash == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, slash);
}
#endif
