// A TrueType font damaged the way an incomplete copy damages one: two bytes
// gone just before its glyph location table. The file still opens, but the
// table then points into the middle of outlines, so its glyphs do not load.
#pragma once
#include <cstdint>
#include <string>

inline std::string FontWithTwoBytesLost(std::string ttf)
{
    auto u16 = [&](size_t at) { return (unsigned(uint8_t(ttf[at])) << 8) | uint8_t(ttf[at + 1]); };
    auto u32 = [&](size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
    const unsigned tables = ttf.size() >= 12 ? u16(4) : 0;
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= ttf.size(); ++i)
        if (ttf.compare(12 + 16 * i, 4, "loca") == 0) {
            const uint32_t at = u32(12 + 16 * i + 8);
            if (at > 100 && at <= ttf.size()) ttf.erase(at - 100, 2);
            break;
        }
    return ttf;
}
