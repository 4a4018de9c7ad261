/*
 * Turns the markup of article text into calls on the layout and text output, and loads articles
 * split into pages. CollectWord delivers the text between tags; ParseTag takes over behind a "<",
 * finds the closing ">", splits the body into words and has DoTag carry the tag out. FormatTag
 * holds the pure formatting rules and changes nothing but the format passed to it. Errors go to
 * the hook if one is set, otherwise into a ring from which AuaTakeErrors removes them. The error
 * offset and error article are shared state, so they must be set before an error is raised for the
 * report to name its place.
 */
#include "mag/aua_markup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "mag/aua_layout.h"
#include "mag/text.h"

namespace {

// Article files are read whole; anything bigger is not an article.
constexpr std::size_t MAX_ARTICLE_BYTES = MAX_DATA_FILE;

aua_error_hook_t error_hook = nullptr;
int error_count = 0;
// -1 means no position is known; the reader's box then names neither line nor page.
int error_offset = -1;
const article_t* error_article = nullptr;  // whose text error_offset is in

// The record: a ring of the last AUA_MAX_ERRORS errors not yet taken.
aua_error_t recorded[AUA_MAX_ERRORS];
int recorded_first = 0;  // ring index of the oldest
// The entries in use are the recorded_count slots from recorded_first on, wrapping at the end of
// the array.
int recorded_count = 0;
int next_serial = 0;

// Takes the offset from error_offset rather than from a parameter, so callers with another
// position have to set that first.
void Record(int kind, const char* message, std::string box)
{
    // A full ring gives up its oldest entry, so the newest errors survive. Serials keep counting,
    // which leaves a gap where entries were lost.
    if (recorded_count == AUA_MAX_ERRORS) {
        recorded_first = (recorded_first + 1) % AUA_MAX_ERRORS;
        recorded_count--;
    }
    aua_error_t& e = recorded[(recorded_first + recorded_count++) % AUA_MAX_ERRORS];
    e.serial = next_serial++;
    e.kind = kind;
    e.offset = error_offset;
    e.message = message;
    e.box = std::move(box);
}

// FindTag and AuaTagText both search this table, so a kind without a row here can be neither read
// nor written.
const aua_tag_info_t tags[] = {
    {"char", TAG_CHAR, 0},       {"font", TAG_FONT, 0},
    {"color", TAG_COLOR, 0},     {"bold", TAG_BOLD, 0},
    {"italic", TAG_ITALIC, 0},   {"b", TAG_B, 0},
    {"/b", TAG_B_END, 0},        {"i", TAG_I, 0},
    {"/i", TAG_I_END, 0},        {"ul", TAG_UL, 0},
    {"/ul", TAG_UL_END, 0},      {"size", TAG_SIZE, 0},
    {"br", TAG_BR, 1},           {"newpage", TAG_NEWPAGE, 1},
    {"left", TAG_LEFT, 1},       {"right", TAG_RIGHT, 1},
    {"center", TAG_CENTER, 1},   {"aj", TAG_AJ, 1},
    {"tab", TAG_TAB, 1},         {"ctab", TAG_CTAB, 1},
    {"image", TAG_IMAGE, 1},     {"imagetrans", TAG_IMAGETRANS, 1},
    {"imagexy", TAG_IMAGEXY, 0}, {"imagexytrans", TAG_IMAGEXYTRANS, 0},
    {"link", TAG_LINK, 0},       {"/link", TAG_LINK_END, 0},
    {"rem", TAG_REM, 0},
};

// White space as the C library's "%s" conversion skips it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Copies as much of s as fits and always ends it with a zero. out_size must be at least 1, since
// out_size - 1 would wrap around at 0.
void CopyCut(char* out, size_t out_size, std::string_view s)
{
    size_t n = std::min(s.size(), out_size - 1);
    std::memmove(out, s.data(), n);
    out[n] = 0;
}

// An argument read the way "%i" reads it: decimal, 0x hex or 0 octal, with a
// sign; a text that does not start with a number counts as 0.
int ReadInt(const char* s)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 0);
    // strtol leaves end at the start when it found no digits. Trailing text is ignored, so "12px"
    // gives 12.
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

// What FormatTag needs of the formatting the text output holds now: the
// family and the styles. It sets every other field it changes outright.
aua_format_t CurrentFormat()
{
    aua_format_t f;
    CopyCut(f.family, sizeof f.family, text_state.family);
    f.bold = text_state.bold;
    f.italic = text_state.italic;
    return f;
}

// Carries out one tag. Returns 1 when a char tag inserted ">" (which closed
// the body early, so the ">" after it belongs to the tag).
int DoTag(const tag_t& tag, std::string_view body)
{
    text_state_t& ts = text_state;
    // FormatTag works on a copy; each case below then hands on just the fields its tag is about,
    // because the others were not filled in from the text output.
    aua_format_t f = CurrentFormat();
    const aua_tag_info_t* info = FormatTag(tag, &f);
    if (!info) {
        char msg[AUA_TAG_WORD + 32];
        std::snprintf(msg, sizeof msg, "unknown tag '%s'!", tag.name);
        AuaError(msg);
        return 0;
    }
    switch (info->kind) {
    case TAG_CHAR: {
        // For "<char >>" the first ">" ends the body as "char " with 5 characters; closes_late
        // becomes 1 so that ParseTag also steps over the second one.
        int closes_late = 0;
        const int code = CharTagCharacter(body, &closes_late);
        const char c = char(code);
        if (code >= 0) AddWord(std::string_view(&c, 1), 1);
        return closes_late;
    }
    case TAG_FONT:
    case TAG_BOLD:
    case TAG_ITALIC:
    case TAG_B:
    case TAG_B_END:
    case TAG_I:
    case TAG_I_END:
        ts.bold = f.bold;
        ts.italic = f.italic;
        SetFont(f.family, f.bold, f.italic);
        break;
    case TAG_COLOR:
        SetFontColor(f.r, f.g, f.b);
        break;
    case TAG_UL:
    case TAG_UL_END:
        ts.underline = f.underline;
        break;
    case TAG_SIZE:
        // The range is tested on the argument because FormatTag leaves f.size untouched when it is
        // out of range, and CurrentFormat does not fill that field.
        if (tag.num[0] < AUA_MIN_SIZE || tag.num[0] > AUA_MAX_SIZE) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "font size %i out of range!", tag.num[0]);
            AuaError(msg);
        } else {
            SetFontSize(f.size);
        }
        break;
    case TAG_BR:
        LineBreak();
        break;
    case TAG_NEWPAGE:
        EndPage();
        break;
    case TAG_LEFT:
    case TAG_RIGHT:
    case TAG_CENTER:
    case TAG_AJ:
        SetAlign(f.align);
        break;
    case TAG_TAB:
        Tab(tag.num[0]);
        break;
    case TAG_CTAB: {
        // Multiplied in 64 bits, since a large argument times the width of "X" could overflow an
        // int; the clamp brings it back into Tab's range.
        long long step = (long long)tag.num[0] * TextWidth("X");
        Tab(int(std::clamp<long long>(step, INT_MIN, INT_MAX)));
        break;
    }
    case TAG_IMAGE:
    case TAG_IMAGETRANS:
        // The picture starts 6 pixels right of the pen, and its top lies one font size above the
        // baseline.
        PlaceImage(tag.arg[0], ts.x + 6, ts.y - ts.size, info->kind == TAG_IMAGETRANS, 1);
        break;
    case TAG_IMAGEXY:
    case TAG_IMAGEXYTRANS:
        // The file name is word 0 of the arguments, so x and y are numbers 1 and 2.
        PlaceImage(tag.arg[0], tag.num[1], tag.num[2], info->kind == TAG_IMAGEXYTRANS, 0);
        break;
    case TAG_LINK:
        BeginLink(tag.arg[0]);
        break;
    case TAG_LINK_END:
        EndLink();
        break;
    case TAG_REM:
        break;
    }
    return 0;
}

}  // namespace

const aua_tag_info_t* FindTag(std::string_view name)
{
    for (const aua_tag_info_t& t : tags)
        if (SameNoCase(name, t.name)) return &t;
    return nullptr;
}

// Builds the tag as it would stand in an article: TAG_CHAR with "<" gives "<char <>". A kind
// missing from the table gives an empty string.
std::string AuaTagText(aua_tag_kind_t kind, std::string_view arg)
{
    for (const aua_tag_info_t& t : tags)
        if (t.kind == kind) return "<" + std::string(t.name) + (arg.empty() ? "" : " " + std::string(arg)) + ">";
    return {};
}

// Makes foreign text show literally: "a<b" becomes "a<char <>b". A ">" needs no such care, as it
// has no meaning outside a tag. Tabs become blanks because CollectWord would drop them and join
// the words.
std::string AuaPlainText(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) {
        if (c == '<')
            out += AuaTagText(TAG_CHAR, "<");
        else
            out += c == '\t' ? ' ' : c;
    }
    return out;
}

// Returns the table entry even for tags that change no formatting, so null means an unknown name
// and nothing else.
const aua_tag_info_t* FormatTag(const tag_t& tag, aua_format_t* f)
{
    const aua_tag_info_t* info = FindTag(tag.name);
    if (!info) return nullptr;
    // Any argument other than "on", including none, switches bold or italic off.
    const int on = SameNoCase(tag.arg[0], "on") ? 1 : 0;
    switch (info->kind) {
    case TAG_FONT:
        CopyCut(f->family, sizeof f->family, tag.arg[0]);
        break;
    case TAG_COLOR:
        // Two or more arguments are decimal-style components, a missing blue counting as 0. A
        // single one is read as hex: "FF8000" gives 255, 128, 0.
        if (tag.arg_count >= 2) {
            f->r = tag.num[0];
            f->g = tag.num[1];
            f->b = tag.num[2];
        } else {
            const int rgb = ReadHex(tag.arg[0]);
            f->r = (rgb >> 16) & 255;
            f->g = (rgb >> 8) & 255;
            f->b = rgb & 255;
        }
        break;
    case TAG_BOLD:
        f->bold = on;
        break;
    case TAG_ITALIC:
        f->italic = on;
        break;
    case TAG_B:
    case TAG_B_END:
        f->bold = info->kind == TAG_B;
        break;
    case TAG_I:
    case TAG_I_END:
        f->italic = info->kind == TAG_I;
        break;
    case TAG_UL:
    case TAG_UL_END:
        f->underline = info->kind == TAG_UL;
        break;
    case TAG_SIZE:
        if (tag.num[0] >= AUA_MIN_SIZE && tag.num[0] <= AUA_MAX_SIZE) f->size = tag.num[0];
        break;
    case TAG_LEFT:
        f->align = ALIGN_LEFT;
        break;
    case TAG_RIGHT:
        f->align = ALIGN_RIGHT;
        break;
    case TAG_CENTER:
        f->align = ALIGN_CENTER;
        break;
    case TAG_AJ:
        f->align = ALIGN_JUSTIFY;
        break;
    case TAG_LINK:
    case TAG_LINK_END:
        f->link_open = info->kind == TAG_LINK;
        break;
    default:
        break;
    }
    return info;
}

// Reads the character by position, right after "char" and one separator, so that a blank or "<"
// can be the argument too. In "char A" it is body[5]; a body under 5 characters has none and gives
// -1.
int CharTagCharacter(std::string_view body, int* closes_late)
{
    *closes_late = body.size() == 5;
    if (body.size() == 5) return '>';
    return body.size() >= 6 ? (unsigned char)body[5] : -1;
}

// The result counts from the start of rest, which begins after the "<". The search stops after
// AUA_TAG_WINDOW characters, so a ">" further on does not close the tag.
int FindTagEnd(std::string_view rest)
{
    size_t window = std::min<size_t>(rest.size(), AUA_TAG_WINDOW);
    for (size_t i = 0; i < window; i++)
        if (rest[i] == '>') return int(i);
    return -1;
}

void AuaError(const char* message) { AuaErrorWith(message, nullptr); }

// Counts the error in either case, but a hook receives just the message and offset: the detail is
// dropped and nothing is recorded.
void AuaErrorWith(const char* message, const char* detail)
{
    error_count++;
    if (error_hook) {
        error_hook(message, error_offset);
        return;
    }
    // The reader's box says where: the article file, its line and, once the
    // article has pages, the page.
    char where[AUA_FILE_NAME + 48] = "";
    if (const article_t* a = error_article; a && a->text) {
        int line = 1;
        for (int i = 0; i < error_offset && i < a->length; i++) line += a->text[i] == '\n';
        // Finds the last page starting at or before the offset. With starts 0, 500 and 900, offset
        // 600 gives index 1, shown as page 2.
        int page = 0;
        while (page + 1 < a->page_count && a->page_start[page + 1] <= error_offset) page++;
        if (error_offset >= 0 && a->page_count > 0)
            std::snprintf(where, sizeof where, "%s, line %i, page %i: ", a->name, line, page + 1);
        else if (error_offset >= 0)
            std::snprintf(where, sizeof where, "%s, line %i: ", a->name, line);
        else
            std::snprintf(where, sizeof where, "%s: ", a->name);
    }
    char text[1024 + sizeof where];
    std::snprintf(text, sizeof text, "%s*** AUA Exception: '%s'\n", where, message);
    std::string box = text;
    // Appended to the string, not printed into the buffer, so a long detail is not cut.
    if (detail && *detail) box += std::string(detail) + "\n";
    Record(AUA_MARKUP, message, std::move(box));
}

// Goes straight into the ring: neither the hook nor AuaErrorCount learns of it.
void AuaEngineError(const char* text)
{
    char box[256];
    std::snprintf(box, sizeof box, "TTF ERROR: %s", text);
    Record(AUA_ENGINE, box, box);
}

// Moves the matching errors to out, oldest first, and closes the gaps in the ring. Since kept
// never exceeds i, an entry is moved to its own slot or to one already dealt with.
void AuaTakeErrors(std::vector<aua_error_t>* out, int since, int kinds)
{
    int kept = 0;
    for (int i = 0; i < recorded_count; i++) {
        aua_error_t& e = recorded[(recorded_first + i) % AUA_MAX_ERRORS];
        if (e.serial >= since && (e.kind & kinds)) {
            out->push_back(std::move(e));
            continue;
        }
        aua_error_t& to = recorded[(recorded_first + kept++) % AUA_MAX_ERRORS];
        if (&to != &e) to = std::move(e);
    }
    recorded_count = kept;
}

// Puts taken errors back with their old offset and text but new serials. They are not counted
// again and do not reach the hook.
void AuaRecordAgain(const std::vector<aua_error_t>& errors)
{
    for (const aua_error_t& e : errors) {
        const int offset = error_offset;
        error_offset = e.offset;
        Record(e.kind, e.message.c_str(), e.box);
        error_offset = offset;
    }
}

void AuaShowErrors(void (*show)(const char* text))
{
    std::vector<aua_error_t> errors;
    // The errors leave the ring before the first is shown, so one recorded while show runs waits
    // for the next call.
    AuaTakeErrors(&errors);
    for (const aua_error_t& e : errors) show(e.box.c_str());
}

// The serial the next error will get; passed later as `since`, it selects the errors recorded from
// now on.
int AuaErrorSerial() { return next_serial; }
void AuaSetErrorHook(aua_error_hook_t hook) { error_hook = hook; }
int AuaErrorCount() { return error_count; }
void AuaSetErrorOffset(int offset) { error_offset = offset; }
// The pointer is kept, not the article, so it must be reset to null before the article goes away.
void AuaSetErrorArticle(const article_t* article) { error_article = article; }

// Word 0 is the name and the following ones are arguments; words beyond AUA_TAG_ARGS are ignored
// and overlong ones cut.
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
    // Every slot is converted, missing arguments giving 0, so the number of a tag can be read
    // without looking at arg_count.
    for (int a = 0; a < AUA_TAG_ARGS; a++) tag->num[a] = ReadInt(tag->arg[a]);
}

// Returns the index in rest of the tag's last character, its ">": "br>" gives 2 and "char >>"
// gives 6. An unclosed tag gives 0, but so does the empty tag "<>", so 0 alone does not prove a
// failure.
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

// Reads up to and including the next blank: "ab cd" gives "ab " with glued 0 and returns 3. Before
// a tag or at the end of the text the word stays glued, so "ab<br>" gives "ab" and returns 2, the
// position of the "<".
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
        // Counts characters that no longer fit as well, so a length beyond the buffer tells the
        // caller that the word was cut.
        word->length++;
    };
    while (pos < n) {
        // Unsigned, because characters above 127 could otherwise be negative and vanish as
        // controls.
        unsigned char c = (unsigned char)text[size_t(pos)];
        if (c == '<') return pos;  // ends glued: the tag follows directly
        pos++;
        // The carriage return alone stands for the line end, so a CR LF pair gives one blank,
        // whereas a lone line feed joins the words around it.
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

// Records where each page's text begins, just behind its "newpage" tag: in "ab<newpage>cd" the
// second page starts at 11. Unknown tags pass silently here; an unclosed one makes the whole
// article count 0 pages.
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
            // Cleared after the report, since AuaErrorWith uses the pages found so far to name the
            // page.
            a->page_count = 0;
            return 0;
        }
        std::string_view body = text.substr(pos + 1, size_t(end));
        size_t tag_pos = pos;
        // Skips the body and both brackets, so that the "<" inside "<char <>" is not taken for the
        // start of another tag.
        pos += size_t(end) + 2;
        // Only the name matters here; the split stops at its first blank.
        size_t k = 0;
        while (k < body.size() && IsSpace(body[k])) k++;
        size_t s = k;
        while (k < body.size() && !IsSpace(body[k])) k++;
        const aua_tag_info_t* info = FindTag(body.substr(s, k - s));
        if (!info || info->kind != TAG_NEWPAGE) continue;
        // With the page table full, the first surplus tag is remembered and the scan goes on, so
        // an unclosed tag further down is still found.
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
    // Must follow the setting of text and length, which the scan reads.
    a->page_count = ScanPages(a);
    for (int& v : a->page_style_valid) v = 0;
}

}  // namespace

// Copies the bytes, so the caller's buffer may go afterwards. The article must be initialised, as
// its old text is released first. Markup with an unclosed tag still returns 1, with page_count 0.
int LoadArticleText(const char* file_name, std::span<const uint8_t> bytes, article_t* a)
{
    FreeArticle(a);
    if (bytes.size() > MAX_ARTICLE_BYTES) return 0;
    auto* text = (uint8_t*)StackheapAlloc(bytes.size() + AUA_TEXT_SPARE);
    if (!text) return 0;
    if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
    AdoptText(file_name, text, int(bytes.size()), a);
    return 1;
}

namespace {

std::string load_problem;  // ArticleLoadProblem

}  // namespace

int LoadArticle(const char* file_name, article_t* a)
{
    FreeArticle(a);
    load_problem.clear();
    std::vector<uint8_t> bytes;
    if (!ReadDataFile(file_name, &bytes, MAX_ARTICLE_BYTES)) {
        load_problem = DataFileRefusal("articles");
        return 0;
    }
    if (LoadArticleText(file_name, bytes, a)) return 1;
    // The file was read with the same size limit, so a refusal here is put down to memory.
    load_problem = SizeText(bytes.size()) + ", more than the memory left";
    return 0;
}

std::string ArticleLoadProblem() { return load_problem; }

// Resets text and length; the name, page table and other fields keep their old values.
void FreeArticle(article_t* a)
{
    StackheapFree(a->text);
    a->text = nullptr;
    a->length = 0;
}
