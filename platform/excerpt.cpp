/*
 * Quotes a bounded prefix of a text, masking control bytes.
 */
#include "platform/excerpt.h"

std::string Quoted(std::string_view text)
{
    const bool cut = text.size() > EXCERPT_MAX;
    std::string out = "'";
    // Without the cast, bytes above 127 would turn into '?' where char is signed.
    for (char c : text.substr(0, EXCERPT_MAX)) out += (unsigned char)c < 32 || c == 127 ? '?' : c;
    out += cut ? "...'" : "'";
    if (cut) out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}
