#include "mag/config.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/archive.h"
#include "shell/file_problem.h"
#include "shell/shell.h"
#include "sound/sound.h"

cfg_line_t cfg_lines[CFG_MAX_LINES];
int cfg_count = 0;

char sound_article[64];
char sound_page[64];
char sound_back[64];

namespace {

constexpr int END = -1;  // no more bytes

// The white space that separates words, as the C library's %s reads it.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Copies `s` into `out`, cut to fit, always zero-terminated.
void CopyCut(std::span<char> out, std::string_view s)
{
    if (out.empty()) return;
    size_t n = std::min(s.size(), out.size() - 1);
    std::memcpy(out.data(), s.data(), n);
    out[n] = 0;
}

// Appends byte c to the zero-terminated field, dropping it when full.
void Append(char (&field)[CFG_FIELD], int& len, int c)
{
    if (len < CFG_FIELD - 1) field[len++] = char(c);
    field[len] = 0;
}

// Reads the table from a byte source `next` (returns a byte 0..255 or END).
// One byte of look-ahead stands in for the push-back of a scanf word read.
template <class Next>
void ReadTable(Next next)
{
    cfg_count = 0;
    std::memset(cfg_lines, 0, sizeof cfg_lines);
    int file_line = 1;  // of the byte in c
    int c = next();
    while (c != END && cfg_count < CFG_MAX_LINES) {
        cfg_line_t& line = cfg_lines[cfg_count];
        for (char(*field)[CFG_FIELD] : {&line.word1, &line.word2}) {
            while (c != END && IsSpace(c)) {
                if (c == '\n') file_line++;
                c = next();
            }
            if (field == &line.word1) line.line = file_line;
            int len = 0;
            (*field)[0] = 0;
            while (c != END && !IsSpace(c)) {
                Append(*field, len, c);
                c = next();
            }
        }
        // Trailing white space at the end of the file is no line.
        if (line.word1[0] == 0) break;
        while (c == ' ' || c == '\t') c = next();
        int len = 0;
        line.text[0] = 0;
        while (c != END && c != '\r' && c != '\n') {
            Append(line.text, len, c);
            c = next();
        }
        if (c == '\n') file_line++;
        if (c != END) c = next();  // the line break ends the text and is not stored
        cfg_count++;
    }
}

}  // namespace

int LoadConfigText(std::string_view contents)
{
    size_t pos = 0;
    ReadTable([&]() -> int { return pos < contents.size() ? (unsigned char)contents[pos++] : END; });
    ParseConfig();
    return 1;
}

int LoadConfig()
{
    pFILE* f = pfopen("vusk.cfg", "rb");
    if (!f) return 0;
    // pfgetc gives 0 at a member's end, so the end is asked for first.
    ReadTable([&]() -> int {
        if (pfeof(f)) return END;
        int c = pfgetc(f);
        return c < 0 ? END : c;
    });
    pfclose(f);
    ParseConfig();
    return 1;
}

void ParseConfig()
{
    Get_Var(music_file, "!music", "main");
    Get_Var(sound_article, "!sound", "article");
    Get_Var(sound_page, "!sound", "page");
    Get_Var(sound_back, "!sound", "back");
}

void Get_Var(std::span<char> out, std::string_view word1, std::string_view word2)
{
    for (int i = 0; i < cfg_count; i++) {
        if (SameNoCase(cfg_lines[i].word1, word1) && SameNoCase(cfg_lines[i].word2, word2)) {
            CopyCut(out, cfg_lines[i].text);
            return;
        }
    }
    CopyCut(out, "");
}

int FindEntry(int n, std::string_view word)
{
    int count = 0;
    for (int i = 0; i < cfg_count; i++)
        if (SameNoCase(cfg_lines[i].word1, word) && count++ == n) return i;
    // The topic line that asked, so that the maker finds it.
    std::string where = "vusk.cfg";
    for (int i = 0; i < cfg_count; i++)
        if (SameNoCase(cfg_lines[i].word1, "topic") && SameNoCase(cfg_lines[i].word2, word)) {
            where += ", line " + std::to_string(cfg_lines[i].line);
            break;
        }
    const std::string key(word.substr(0, CFG_FIELD - 1));
    VuskExceptionWith("Topic index not found!",
                      where + ": the topic '" + key + "' has " +
                          (count == 0 ? "no articles: no line begins with '" + key + "'"
                                      : std::to_string(count) + (count == 1 ? " article" : " articles") +
                                            ": there is no article " + std::to_string(n + 1)));
    return 0;
}

int FindTopic(int n)
{
    int count = 0;
    for (int i = 0; i < cfg_count; i++)
        if (SameNoCase(cfg_lines[i].word1, "topic") && count++ == n) return i;
    VuskExceptionWith("menu-index not found!",
                      count == 0 ? std::string("vusk.cfg: no 'topic' line declares a menu entry")
                                 : "vusk.cfg declares " + std::to_string(count) + (count == 1 ? " topic" : " topics") +
                                       ": there is no topic " + std::to_string(n + 1));
    return 0;
}

int CountEntries(std::string_view word)
{
    int count = 0;
    for (int i = 0; i < cfg_count; i++)
        if (SameNoCase(cfg_lines[i].word1, word)) count++;
    return count;
}

void SplitTitle(std::string_view text, std::span<char> left, std::span<char> right)
{
    size_t tilde = text.find('~');
    if (tilde == std::string_view::npos) {
        CopyCut(left, text);
        CopyCut(right, "");
    } else {
        CopyCut(left, text.substr(0, tilde));
        CopyCut(right, text.substr(tilde + 1));
    }
}
