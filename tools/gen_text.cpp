// Article sources are kept as UTF-8 with LF line ends so that they can be
// edited anywhere; the magazine reads Latin-1 in which a carriage return
// separates words and a lone line feed does not.
#include <cstdio>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "tools/cli.h"
#include "tools/gen.h"

bool ConvertArticleText(std::string_view s, std::vector<uint8_t>& out, int& bad_line)
{
    out.clear();
    int line = 1;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r') {  // CR LF sources: the CR is written again below
            ++i;
            continue;
        }
        if (c == '\n') {
            out.push_back('\r');
            out.push_back('\n');
            ++line;
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Two-byte sequences C2..C3 cover U+0080..U+00FF, all of Latin-1.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            out.push_back(static_cast<uint8_t>(((c & 0x03) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
            continue;
        }
        bad_line = line;
        return false;
    }
    return true;
}

int GenText(const char* in_path, const char* out_path)
{
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(in_path, &bytes) != PLAIN_READ_OK) {
        ToolSay(std::string(in_path) + ": cannot open");
        return 0;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<uint8_t> out;
    int bad_line = 0;
    if (!ConvertArticleText(text, out, bad_line)) {
        ToolSay(std::string(in_path) + ":" + std::to_string(bad_line) + ": character outside Latin-1");
        return 0;
    }
    return WriteBytes(out_path, out) ? 1 : 0;
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) ToolSay(std::string(path) + ": cannot write");
    return ok;
}
