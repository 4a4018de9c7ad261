/*
 * Converts in two passes, measuring then filling, and falls back to one wide character per byte
 * when strict UTF-8 decoding fails.
 */
#include "platform/text_win.h"

#include <windows.h>

#include <cstring>

std::wstring WideFromText(const char* text)
{
    if (!text || !*text) return {};
    const int len = int(std::strlen(text));
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, len, nullptr, 0);
    if (n > 0) {
        std::wstring w(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, len, w.data(), n);
        return w;
    }
    // Not UTF-8: Latin-1, byte for code point.
    std::wstring w(size_t(len), L'\0');
    // Without the unsigned cast a signed char would extend byte 0xE9 to 0xFFE9.
    for (int i = 0; i < len; ++i) w[size_t(i)] = wchar_t(static_cast<unsigned char>(text[i]));
    return w;
}
