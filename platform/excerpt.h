// Outside text (a word of a magazine file, a link target) as a message
// quotes it: never more than a short excerpt, so that a damaged file cannot
// fill a terminal or a box with megabytes of itself.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t EXCERPT_MAX = 64;  // bytes of outside text a message quotes

// `text` in single quotes: whole when it has at most EXCERPT_MAX bytes, else
// its first EXCERPT_MAX bytes, "..." and its length ("'abc...' (10000000
// bytes)"). Control bytes (below 32, and 127) show as '?'.
std::string Quoted(std::string_view text);
