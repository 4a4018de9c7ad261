#include "mag/aua_markup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/archive.h"
#include "data/stackheap.h"
#include "mag/aua_layout.h"
#include "mag/text.h"
#include "shell/display.h"

namespace {

aua_error_hook_t error_hook = nullptr;
int error_count = 0;
int error_offset = -1;
const article_t* error_article = nullptr;  // whose text error_offset is in

// Sizes the program accepts from the "size" tag: the glyph renderer and the
// line advance (size + 5) need a positive size, and beyond 200 points a glyph
// is taller than half the page while the cache of 256 glyphs grows to
// hundreds of megabytes.
constexpr int MIN_FONT_SIZE = 1;
constexpr int MAX_FONT_SIZE = 200;

// Article files are read whole; anything bigger is not an article.
constexpr long MAX_ARTICLE_BYTES = 64L << 20;

bool SameWord(std::string_view a, std::string_view b) { return SameNoCase(a, b); }

// White space as the C library's "%s" conversion skips it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void CopyCut(char* out, size_t out_size, std::string_view s)
{
    size_t n = std::min(s.size(), out_size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// An argument read the way "%i" reads it: decimal, 0x hex or 0 octal, with a
// sign; a text that does not start with a number counts as 0.
int ReadInt(const char* s)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 0);
    if (end == s) return 0;
    return int(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// "%X": hexadecimal, optional 0x; unreadable counts as 0.
int ReadHex(const char* s)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, 16);
    if (end == s) return 0;
    return int(uint32_t(v));
}

// The position of the ">" that closes the tag whose body starts `rest`, or
// -1 when none comes within the window.
int FindTagEnd(std::string_view rest)
{
    size_t window = std::min<size_t>(rest.size(), AUA_TAG_WINDOW);
    for (size_t i = 0; i < window; i++)
        if (rest[i] == '>') return int(i);
    return -1;
}

// Carries out one tag. Returns 1 when a char tag inserted ">" (which closed
// the body early, so the ">" after it belongs to the tag).
int DoTag(const tag_t& tag, std::string_view body)
{
    text_state_t& ts = text_state;
    std::string_view name = tag.name;
    auto is = [&](const char* n) { return SameWord(name, n); };
    auto on = [&](int i) { return SameWord(tag.arg[i], "on") ? 1 : 0; };

    if (is("char")) {
        // The character right after "char ", taken from the raw body so that
        // a blank or a "<" counts as well. A body of exactly "char " means
        // the character was the ">" that ended it.
        if (body.size() >= 6) {
            AddWord(body.substr(5, 1), 1);
            return 0;
        }
        if (body.size() == 5) {
            AddWord(">", 1);
            return 1;
        }
        return 0;
    }
    if (is("font")) {
        SetFont(tag.arg[0], ts.bold, ts.italic);
    } else if (is("color")) {
        if (tag.arg_count >= 2) {
            SetFontColor(tag.num[0], tag.num[1], tag.num[2]);
        } else {
            int rgb = ReadHex(tag.arg[0]);
            SetFontColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
        }
    } else if (is("bold")) {
        ts.bold = on(0);
        SetFont(ts.family, ts.bold, ts.italic);
    } else if (is("italic")) {
        ts.italic = on(0);
        SetFont(ts.family, ts.bold, ts.italic);
    } else if (is("b")) {
        ts.bold = 1;
        SetFont(ts.family, 1, ts.italic);
    } else if (is("/b")) {
        ts.bold = 0;
        SetFont(ts.family, 0, ts.italic);
    } else if (is("i")) {
        ts.italic = 1;
        SetFont(ts.family, ts.bold, 1);
    } else if (is("/i")) {
        ts.italic = 0;
        SetFont(ts.family, ts.bold, 0);
    } else if (is("ul")) {
        ts.underline = 1;
    } else if (is("/ul")) {
        ts.underline = 0;
    } else if (is("size")) {
        if (tag.num[0] < MIN_FONT_SIZE || tag.num[0] > MAX_FONT_SIZE) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "font size %i out of range!", tag.num[0]);
            AuaError(msg);
        } else {
            SetFontSize(tag.num[0]);
        }
    } else if (is("br")) {
        LineBreak();
    } else if (is("newpage")) {
        EndPage();
    } else if (is("left")) {
        SetAlign(ALIGN_LEFT);
    } else if (is("right")) {
        SetAlign(ALIGN_RIGHT);
    } else if (is("center")) {
        SetAlign(ALIGN_CENTER);
    } else if (is("aj")) {
        SetAlign(ALIGN_JUSTIFY);
    } else if (is("tab")) {
        Tab(tag.num[0]);
    } else if (is("ctab")) {
        long long step = (long long)tag.num[0] * TextWidth("X");
        Tab(int(std::clamp<long long>(step, INT_MIN, INT_MAX)));
    } else if (is("image") || is("imagetrans")) {
        PlaceImage(tag.arg[0], ts.x + 6, ts.y - ts.size, is("imagetrans") ? 1 : 0, 1);
    } else if (is("imagexy") || is("imagexytrans")) {
        PlaceImage(tag.arg[0], tag.num[1], tag.num[2], is("imagexytrans") ? 1 : 0, 0);
    } else if (is("link")) {
        BeginLink(tag.arg[0]);
    } else if (is("/link")) {
        EndLink();
    } else if (is("rem")) {
        // a comment
    } else {
        char msg[AUA_TAG_WORD + 32];
        std::snprintf(msg, sizeof msg, "unknown tag '%s'!", tag.name);
        AuaError(msg);
    }
    return 0;
}

}  // namespace

void AuaError(const char* message) { AuaErrorWith(message, nullptr); }

void AuaErrorWith(const char* message, const char* detail)
{
    error_count++;
    if (error_hook) {
        error_hook(message, error_offset);
        return;
    }
    // The reader's box says where: the article file and its line.
    char where[AUA_FILE_NAME + 32] = "";
    if (error_article && error_article->text) {
        int line = 1;
        for (int i = 0; i < error_offset && i < error_article->length; i++) line += error_article->text[i] == '\n';
        if (error_offset >= 0)
            std::snprintf(where, sizeof where, "%s, line %i: ", error_article->name, line);
        else
            std::snprintf(where, sizeof where, "%s: ", error_article->name);
    }
    char text[1024 + sizeof where];
    std::snprintf(text, sizeof text, "%s*** AUA Exception: '%s'\n", where, message);
    std::string report = text;
    if (detail && *detail) report += std::string(detail) + "\n";
    DisplayError(report.c_str());
}

void AuaSetErrorHook(aua_error_hook_t hook) { error_hook = hook; }
int AuaErrorCount() { return error_count; }
void AuaSetErrorOffset(int offset) { error_offset = offset; }
void AuaSetErrorArticle(const article_t* article) { error_article = article; }

void SplitTag(std::string_view body, tag_t* tag)
{
    *tag = tag_t{};
    size_t i = 0;
    for (int w = 0; w <= AUA_TAG_ARGS; w++) {
        while (i < body.size() && IsSpace(body[i])) i++;
        if (i == body.size()) break;
        size_t start = i;
        while (i < body.size() && !IsSpace(body[i])) i++;
        std::string_view word = body.substr(start, i - start);
        if (w == 0) {
            CopyCut(tag->name, sizeof tag->name, word);
        } else {
            CopyCut(tag->arg[w - 1], sizeof tag->arg[w - 1], word);
            tag->arg_count = w;
        }
    }
    for (int a = 0; a < AUA_TAG_ARGS; a++) tag->num[a] = ReadInt(tag->arg[a]);
}

int ParseTag(std::string_view rest)
{
    int end = FindTagEnd(rest);
    if (end < 0) {
        AuaError("tag not closed!");
        return 0;
    }
    std::string_view body = rest.substr(0, size_t(end));
    tag_t tag;
    SplitTag(body, &tag);
    return end + DoTag(tag, body);
}

int CollectWord(std::string_view text, int pos, aua_word_t* word)
{
    word->length = 0;
    word->glued = 1;
    word->text[0] = 0;
    int n = int(text.size());
    auto append = [&](char c) {
        if (word->length < int(sizeof word->text) - 1) {
            word->text[word->length] = c;
            word->text[word->length + 1] = 0;
        }
        word->length++;
    };
    while (pos < n) {
        unsigned char c = (unsigned char)text[size_t(pos)];
        if (c == '<') return pos;  // ends glued: the tag follows directly
        pos++;
        if (c == 13) {
            append(' ');
        } else if (c >= 32) {
            append(char(c));
        } else {
            continue;  // line feeds, tabs and other controls vanish
        }
        if (c == ' ' || c == 13) {
            word->glued = 0;
            return pos;
        }
    }
    return pos;
}

int ScanPages(article_t* a)
{
    std::string_view text((const char*)a->text, size_t(a->length));
    a->page_start[0] = 0;
    a->page_count = 1;
    a->dropped_newpage = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '<') {
            pos++;
            continue;
        }
        int end = FindTagEnd(text.substr(pos + 1));
        if (end < 0) {
            AuaSetErrorOffset(int(pos));
            AuaSetErrorArticle(a);
            AuaError("tag not closed!");
            AuaSetErrorArticle(nullptr);
            AuaSetErrorOffset(-1);
            a->page_count = 0;
            return 0;
        }
        std::string_view body = text.substr(pos + 1, size_t(end));
        size_t tag_pos = pos;
        pos += size_t(end) + 2;
        // Only the name matters here; the split stops at its first blank.
        size_t k = 0;
        while (k < body.size() && IsSpace(body[k])) k++;
        size_t s = k;
        while (k < body.size() && !IsSpace(body[k])) k++;
        if (!SameWord(body.substr(s, k - s), "newpage")) continue;
        if (a->page_count == AUA_MAX_PAGES) {
            if (a->dropped_newpage < 0) a->dropped_newpage = int(tag_pos);
            continue;
        }
        a->page_start[a->page_count++] = int(pos);
    }
    return a->page_count;
}

namespace {

// Takes over `text` (length bytes followed by AUA_TEXT_SPARE zero bytes) and
// prepares the article as a fresh load.
void AdoptText(const char* file_name, uint8_t* text, int length, article_t* a)
{
    *a = article_t{};
    CopyCut(a->name, sizeof a->name, file_name ? file_name : "");
    std::memset(text + length, 0, AUA_TEXT_SPARE);
    a->text = text;
    a->length = length;
    a->left = 0;
    a->top = 0;
    a->right = text_state.width;
    a->bottom = text_state.height;
    a->page = 0;
    a->page_count = ScanPages(a);
    for (int& v : a->page_style_valid) v = 0;
}

}  // namespace

int LoadArticleText(const char* file_name, std::span<const uint8_t> bytes, article_t* a)
{
    FreeArticle(a);
    if (bytes.size() > size_t(MAX_ARTICLE_BYTES)) return 0;
    auto* text = (uint8_t*)StackheapAlloc(bytes.size() + AUA_TEXT_SPARE);
    if (!text) return 0;
    if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
    AdoptText(file_name, text, int(bytes.size()), a);
    return 1;
}

int LoadArticle(const char* file_name, article_t* a)
{
    FreeArticle(a);
    pFILE* f = pfopen(file_name, "rb");
    if (!f) return 0;
    pfseek(f, 0, SEEK_END);
    long length = pftell(f);
    pfseek(f, 0, SEEK_SET);
    uint8_t* text = nullptr;
    if (length >= 0 && length <= MAX_ARTICLE_BYTES) text = (uint8_t*)StackheapAlloc(size_t(length) + AUA_TEXT_SPARE);
    if (!text) {
        pfclose(f);
        return 0;
    }
    size_t got = length ? pfread(text, 1, size_t(length), f) : 0;
    pfclose(f);
    if (got != size_t(length)) {
        StackheapFree(text);
        return 0;
    }
    AdoptText(file_name, text, int(length), a);
    return 1;
}

void FreeArticle(article_t* a)
{
    StackheapFree(a->text);
    a->text = nullptr;
    a->length = 0;
}
