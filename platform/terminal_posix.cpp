#include <cstdlib>
#include <string_view>

#include "platform/terminal.h"

bool PlatformTerminalUtf8()
{
    // The variables as setlocale would take them, without changing the
    // program's own locale (the kit's byte handling stays in "C").
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        value = std::getenv(name);
        if (value && *value) break;
    }
    if (!value || !*value) return false;
    std::string_view v = value;
    for (std::string_view charset : {"UTF-8", "utf-8", "UTF8", "utf8"})
        if (v.find(charset) != std::string_view::npos) return true;
    return false;
}
