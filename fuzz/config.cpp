// The configuration reader on arbitrary bytes: fields stay terminated and
// within their sizes, the lookups stay inside the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mag/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadConfigText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (cfg_count < 0 || cfg_count > CFG_MAX_LINES) __builtin_trap();
    for (int i = 0; i < cfg_count; i++) {
        const cfg_line_t& l = cfg_lines[i];
        if (!std::memchr(l.word1, 0, CFG_FIELD) || !std::memchr(l.word2, 0, CFG_FIELD) ||
            !std::memchr(l.text, 0, CFG_FIELD))
            __builtin_trap();
        if (l.line < 1 || (i > 0 && l.line < cfg_lines[i - 1].line)) __builtin_trap();  // file lines, in order
        CountEntries(l.word1);
        char left[CFG_FIELD], right[CFG_FIELD];
        SplitTitle(l.text, left, right);
    }
    char value[80];
    Get_Var(value, "!music", "main");
    return 0;
}
