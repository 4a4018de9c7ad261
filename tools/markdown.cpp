#include "tools/markdown.h"

#include <cmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/viewer.h"

namespace {

// The body's size and the layout's line step at it (size + 5).
constexpr int BODY_SIZE = 10;
constexpr int LINE_STEP = BODY_SIZE + 5;
constexpr int AREA_WIDTH = VIEWER_AREA_RIGHT - VIEWER_AREA_LEFT;
constexpr int AREA_HEIGHT = VIEWER_AREA_BOTTOM - VIEWER_AREA_TOP;
// The layout puts a picture of the image tag this far right of the pen.
constexpr int PICTURE_PEN_OFFSET = 6;
// The space kept between a picture and the text below it.
constexpr int PICTURE_GAP = 10;
// Lists: the marker of level 1 at this x, each level one step further in,
// the text one step right of its marker.
constexpr int LIST_MARKER_X = 14, LIST_STEP = 22;
// A word longer than this is set in glued pieces, so that a long address
// can wrap instead of being wider than a line.
constexpr size_t WORD_PIECE = 60;

constexpr const char* BODY_FAMILY = "verdana";
constexpr const char* HEADING_FAMILY = "serif";
constexpr const char* CODE_FAMILY = "mono";
constexpr const char* TEXT_COLOUR = "ffffff";
constexpr const char* CODE_COLOUR = "c0ffc0";
constexpr const char* QUOTE_COLOUR = "c8d4ff";
constexpr char BULLET = '-';  // Latin-1 has no bullet, and its middle dot is too small to see

// What to write instead of a character Latin-1 lacks, for the messages.
struct stand_in_t {
    char32_t code;
    const char* instead;
};
constexpr stand_in_t stand_ins[] = {
    {U'\u2018', "'"},   {U'\u2019', "'"},        {U'\u201A', "'"},   {U'\u201C', "\""},
    {U'\u201D', "\""},  {U'\u201E', "\""},       {U'\u2013', "-"},   {U'\u2014', "--"},
    {U'\u2026', "..."}, {U'\u2022', "\xC2\xB7"}, {U'\u20AC', "EUR"}, {U'\u2212', "-"},
};

// One UTF-8 sequence at s[i]: its code point and length; false when it is not
// a valid sequence.
bool DecodeUtf8(std::string_view s, size_t i, char32_t* code, size_t* length)
{
    const unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
        *code = c;
        *length = 1;
        return true;
    }
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t v = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; k++) {
        const unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xC0) != 0x80) return false;
        v = (v << 6) | (d & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    *code = v;
    *length = n;
    return true;
}

std::string Hex(char32_t code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(code));
    return buf;
}

// Why character `code` (written as `as_written`) cannot be in an article.
std::string NotLatin1(char32_t code, std::string_view as_written)
{
    std::string why = "'" + std::string(as_written) + "' (" + Hex(code) +
                      ") is not a Latin-1 character, and articles are Latin-1 text";
    for (const stand_in_t& s : stand_ins)
        if (s.code == code) why += std::string("; write ") + s.instead + " instead";
    return why;
}

// The first line of `source` that is not UTF-8 or holds a character outside
// Latin-1, as "LINE: why"; "" when there is none.
std::string CheckEncoding(std::string_view source)
{
    int line = 1;
    for (size_t i = 0; i < source.size();) {
        char32_t code = 0;
        size_t length = 0;
        if (!DecodeUtf8(source, i, &code, &length)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "not UTF-8 text (the byte 0x%02X): save the file as UTF-8",
                          unsigned((unsigned char)source[i]));
            return std::to_string(line) + ": " + buf;
        }
        if (code > 0xFF) return std::to_string(line) + ": " + NotLatin1(code, source.substr(i, length));
        if (code == '\n' || (code == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) line++;
        i += length;
    }
    return {};
}

// A plain text paragraph of one line at most this long is a heading.
constexpr size_t PLAIN_HEADING_MAX = 64;

// Plain text as Markdown whose every character stands for itself: each line
// without its leading and trailing blanks (which would make code blocks and
// line breaks), every ASCII punctuation character escaped. A paragraph of one
// short line is set in bold: plain texts head their sections so, and the
// page breaks then keep such a line with the text it heads. The lines stay
// where they were, so the line numbers hold.
std::string PlainAsMarkdown(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        lines.push_back(line);
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string_view line = lines[i];
        const bool alone =
            !line.empty() && (i == 0 || lines[i - 1].empty()) && (i + 1 == lines.size() || lines[i + 1].empty());
        const bool heading = alone && line.size() <= PLAIN_HEADING_MAX;
        if (heading) out += "**";
        for (char c : line) {
            if ((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~'))
                out += '\\';
            out += c;
        }
        if (heading) out += "**";
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

using node_ptr = std::unique_ptr<cmark_node, void (*)(cmark_node*)>;

// The article being written.
struct writer_t {
    const picture_size_t* picture_size = nullptr;
    std::string out;
    std::vector<std::string> warnings;
    std::string error;
    int line = 0;  // the source line of the block being written

    // The formatting the text is in.
    std::string family = BODY_FAMILY;
    std::string colour = TEXT_COLOUR;
    int size = BODY_SIZE;
    int align = -1;  // ALIGN_*, -1 not yet set
    int italic = 0, bold = 0;
    bool in_code = false;  // a code block: blanks kept as they are

    // Where the output stands.
    bool line_open = false;  // something is set on the current line
    bool separate = false;   // the next block begins after an empty line
    bool page_start = true;  // nothing since the start or the last page break
    size_t word_length = 0;  // characters of the word being written
    bool space_pending = false;

    // Lists and quotes around the block being written.
    int list_level = 0;
    std::vector<bool> tight;  // of each list around
    std::string marker;       // the list item's marker, set with its first line
    int item_text_x = 0;      // where the item's text starts, 0 outside lists

    void Warn(const std::string& what) { warnings.push_back(std::to_string(line) + ": " + what); }
    void Fail(const std::string& why)
    {
        if (error.empty()) error = std::to_string(line) + ": " + why;
    }

    void Tag(aua_tag_kind_t kind, std::string_view arg = {})
    {
        FlushSpace();
        out += AuaTagText(kind, arg);
        word_length = 0;
    }

    void Align(int a)
    {
        if (a == align) return;
        static constexpr aua_tag_kind_t kinds[] = {TAG_LEFT, TAG_RIGHT, TAG_CENTER, TAG_AJ};
        Tag(kinds[a]);
        align = a;
    }
    void Family(const std::string& f)
    {
        if (f == family) return;
        Tag(TAG_FONT, f);
        family = f;
    }
    void Colour(const std::string& c)
    {
        if (c == colour) return;
        Tag(TAG_COLOR, c);
        colour = c;
    }
    void Size(int s)
    {
        if (s == size) return;
        Tag(TAG_SIZE, std::to_string(s));
        size = s;
    }
    void Italic(int delta)
    {
        if ((italic == 0) != (italic + delta == 0)) Tag(delta > 0 ? TAG_I : TAG_I_END);
        italic += delta;
    }
    void Bold(int delta)
    {
        if ((bold == 0) != (bold + delta == 0)) Tag(delta > 0 ? TAG_B : TAG_B_END);
        bold += delta;
    }

    // A blank between words is written only once the next word comes: none
    // at a line's start or end.
    void FlushSpace()
    {
        if (!space_pending) return;
        space_pending = false;
        if (!line_open) return;
        out += ' ';
        word_length = 0;
    }

    // Latin-1 text of the running text: blanks folded into one (kept in code
    // blocks), "<" written so that it shows, long words cut into glued pieces.
    void Text(std::string_view latin1)
    {
        for (char c : latin1) {
            if (!in_code && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                space_pending = true;
                continue;
            }
            if (in_code && c == ' ') {
                if (!line_open) BeginLineContent();
                out += ' ';
                word_length = 0;
                line_open = true;
                continue;
            }
            if (!line_open) BeginLineContent();
            FlushSpace();
            if (word_length >= WORD_PIECE) {
                out += AuaTagText(TAG_REM);
                word_length = 0;
            }
            out += AuaPlainText(std::string_view(&c, 1));
            word_length++;
            line_open = true;
        }
    }

    // The first thing on a line of a list item: its marker, or its indent.
    void BeginLineContent()
    {
        if (item_text_x <= 0) return;
        if (!marker.empty()) {
            // A list item starts a line of the file too; its tab puts the blank away.
            if (out.empty() || out.back() != '\n') out += "\r\n";
            out += AuaTagText(TAG_TAB, std::to_string(item_text_x - LIST_STEP)) + AuaPlainText(marker);
            marker.clear();
        }
        out += AuaTagText(TAG_TAB, std::to_string(item_text_x));
        line_open = true;  // the pen stands where the text begins
        space_pending = false;
    }

    // Ends the current line with a line break. The file's line end (CR LF)
    // is a blank to the reader: it goes before the break only where a blank
    // at the line's end changes nothing, so not after the words of a
    // justified line, whose gaps it would widen.
    void EndLine()
    {
        space_pending = false;
        if (align != ALIGN_JUSTIFY || !line_open) out += "\r\n";
        out += AuaTagText(TAG_BR);
        word_length = 0;
        line_open = false;
    }

    // Before a block: the empty line that separates it from the one before.
    void BeginBlock(cmark_node* node)
    {
        line = std::max(line, cmark_node_get_start_line(node));
        if (line_open) EndLine();
        if (separate && !page_start) EndLine();
        separate = false;
    }
    void EndBlock()
    {
        if (line_open) EndLine();
        separate = true;
        page_start = false;
    }
};

void Inlines(writer_t& w, cmark_node* parent);
void Blocks(writer_t& w, cmark_node* parent);

// UTF-8 from the parser (an entity may name any character) to Latin-1.
bool ToLatin1(writer_t& w, const char* utf8, std::string* out)
{
    const std::string_view s = utf8 ? utf8 : "";
    out->clear();
    for (size_t i = 0; i < s.size();) {
        char32_t code = 0;
        size_t length = 0;
        if (!DecodeUtf8(s, i, &code, &length)) {
            w.Fail("not UTF-8 text");
            return false;
        }
        if (code > 0xFF) {
            w.Fail(NotLatin1(code, s.substr(i, length)));
            return false;
        }
        *out += char(code);
        i += length;
    }
    return true;
}

// Why `arg` cannot stand in a tag of `kind`, "" when it can: tags split at
// blanks, end at the first ">" and must close within the tag window.
std::string TagArgumentProblem(aua_tag_kind_t kind, const std::string& arg)
{
    if (arg.empty()) return "it is empty";
    if (arg.find_first_of(" \t\r\n<>") != std::string::npos) return "it holds a blank, '<' or '>'";
    if (AuaTagText(kind, arg).size() - 2 >= size_t(AUA_TAG_WINDOW))
        return "it is longer than a tag holds (" + std::to_string(AUA_TAG_WINDOW - AuaTagText(kind).size()) +
               " characters)";
    return {};
}

// A picture on a line of its own, centred, the text below it.
void Picture(writer_t& w, cmark_node* node)
{
    std::string file, title;
    if (!ToLatin1(w, cmark_node_get_url(node), &file) || !ToLatin1(w, cmark_node_get_title(node), &title)) return;
    const aua_tag_kind_t kind = title == "transparent" ? TAG_IMAGETRANS : TAG_IMAGE;
    if (const std::string problem = TagArgumentProblem(kind, file); !problem.empty()) {
        w.Warn("the picture '" + file + "' is left out: " + problem);
        return;
    }
    if (w.line_open) w.EndLine();
    int width = 0, height = 0;
    if (!w.picture_size || !(*w.picture_size)(file, &width, &height)) {
        w.Warn("the picture '" + file + "' does not load here: it is placed as if it were one line high");
        width = height = 0;
    } else if (width + PICTURE_PEN_OFFSET > AREA_WIDTH || height > AREA_HEIGHT) {
        w.Warn("the picture '" + file + "' is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: a page's text area is " + std::to_string(AREA_WIDTH) + " x " + std::to_string(AREA_HEIGHT));
    }
    w.marker.clear();
    const int x = (AREA_WIDTH - width) / 2 - PICTURE_PEN_OFFSET;
    if (x > 0) w.Tag(TAG_TAB, std::to_string(x));
    w.Tag(kind, file);
    // The picture's top is at the top of its line; the text goes on where a
    // line no longer reaches into it.
    const int steps = std::max(1, (height + PICTURE_GAP + LINE_STEP - 1) / LINE_STEP);
    for (int i = 1; i < steps; i++) w.out += AuaTagText(TAG_BR);
    w.EndLine();
}

void Link(writer_t& w, cmark_node* node)
{
    std::string target;
    if (!ToLatin1(w, cmark_node_get_url(node), &target)) return;
    std::string problem = TagArgumentProblem(TAG_LINK, target);
    if (problem.empty() && target[0] == '-') problem = "it begins with '-', and the reader never opens such a target";
    if (!problem.empty()) {
        w.Warn("the link to '" + target + "' is left out (its text stays): " + problem);
        Inlines(w, node);
        return;
    }
    w.Tag(TAG_LINK, target);
    w.Tag(TAG_UL);
    Inlines(w, node);
    w.Tag(TAG_UL_END);
    w.Tag(TAG_LINK_END);
}

void Inlines(writer_t& w, cmark_node* parent)
{
    for (cmark_node* n = cmark_node_first_child(parent); n && w.error.empty(); n = cmark_node_next(n)) {
        std::string text;
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
            if (ToLatin1(w, cmark_node_get_literal(n), &text)) w.Text(text);
            break;
        case CMARK_NODE_CODE: {
            if (!ToLatin1(w, cmark_node_get_literal(n), &text)) break;
            const std::string around = w.family;
            if (!w.line_open) w.BeginLineContent();
            w.Family(CODE_FAMILY);
            w.Text(text);
            w.Family(around);
            break;
        }
        case CMARK_NODE_HTML_INLINE:
            if (!ToLatin1(w, cmark_node_get_literal(n), &text)) break;
            if (text.rfind("<!--", 0) != 0) w.Text(text);  // a comment is the maker's own
            break;
        case CMARK_NODE_SOFTBREAK:
            w.Text(" ");
            break;
        case CMARK_NODE_LINEBREAK:
            w.EndLine();
            break;
        case CMARK_NODE_EMPH:
            w.Italic(1);
            Inlines(w, n);
            w.Italic(-1);
            break;
        case CMARK_NODE_STRONG:
            w.Bold(1);
            Inlines(w, n);
            w.Bold(-1);
            break;
        case CMARK_NODE_LINK:
            Link(w, n);
            break;
        case CMARK_NODE_IMAGE:
            Picture(w, n);
            break;
        default:
            Inlines(w, n);
            break;
        }
    }
}

void Heading(writer_t& w, cmark_node* n)
{
    const int level = cmark_node_get_heading_level(n);
    const int size = level == 1 ? 20 : level == 2 ? 16 : 12;
    w.Align(level <= 2 ? ALIGN_CENTER : ALIGN_LEFT);
    w.Size(size);
    w.Family(level <= 2 ? HEADING_FAMILY : BODY_FAMILY);
    w.Bold(1);
    Inlines(w, n);
    w.Bold(-1);
    // The line ends at the heading's size, so that its own line step follows it.
    if (w.line_open) w.EndLine();
    w.Size(BODY_SIZE);
    w.Family(BODY_FAMILY);
}

void CodeBlock(writer_t& w, cmark_node* n)
{
    std::string text;
    if (!ToLatin1(w, cmark_node_get_literal(n), &text)) return;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string around = w.colour;
    w.Align(ALIGN_LEFT);
    w.Family(CODE_FAMILY);
    w.Colour(CODE_COLOUR);
    w.in_code = true;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string expanded;  // tabs to the next multiple of four
        for (char c : line) {
            if (c == '\t')
                expanded.append(4 - expanded.size() % 4, ' ');
            else
                expanded += c;
        }
        w.Text(expanded);
        w.EndLine();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    w.in_code = false;
    w.Family(BODY_FAMILY);
    w.Colour(around);
}

void List(writer_t& w, cmark_node* list)
{
    const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    const bool paren = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM;
    int number = cmark_node_get_list_start(list);
    const int outer_text_x = w.item_text_x;
    w.list_level++;
    w.tight.push_back(cmark_node_get_list_tight(list) != 0);
    for (cmark_node* item = cmark_node_first_child(list); item && w.error.empty(); item = cmark_node_next(item)) {
        if (item != cmark_node_first_child(list) && w.tight.back()) w.separate = false;
        w.marker = ordered ? std::to_string(number++) + (paren ? ")" : ".") : std::string(1, BULLET);
        w.item_text_x = LIST_MARKER_X + LIST_STEP * w.list_level;
        Blocks(w, item);
        w.marker.clear();
    }
    w.tight.pop_back();
    w.list_level--;
    w.item_text_x = outer_text_x;
}

void Blocks(writer_t& w, cmark_node* parent)
{
    for (cmark_node* n = cmark_node_first_child(parent); n && w.error.empty(); n = cmark_node_next(n)) {
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_THEMATIC_BREAK) {
            w.line = std::max(w.line, cmark_node_get_start_line(n));
            if (w.page_start) {
                w.Warn("a page break with nothing before it: left out");
                continue;
            }
            if (w.line_open) w.EndLine();
            w.out += "\r\n";  // on the empty line after the break: no blank the reader sees
            w.Tag(TAG_NEWPAGE);
            w.page_start = true;
            w.separate = false;
            continue;
        }
        // In a tight list an item's paragraphs follow each other without an empty line.
        const bool tight_item = !w.tight.empty() && w.tight.back() && cmark_node_get_type(parent) == CMARK_NODE_ITEM;
        if (tight_item && n != cmark_node_first_child(parent)) w.separate = false;
        switch (type) {
        case CMARK_NODE_PARAGRAPH:
            w.BeginBlock(n);
            w.Align(ALIGN_JUSTIFY);
            w.BeginLineContent();
            Inlines(w, n);
            w.EndBlock();
            break;
        case CMARK_NODE_HEADING:
            w.BeginBlock(n);
            Heading(w, n);
            w.EndBlock();
            break;
        case CMARK_NODE_CODE_BLOCK:
            w.BeginBlock(n);
            CodeBlock(w, n);
            w.EndBlock();
            break;
        case CMARK_NODE_HTML_BLOCK: {
            std::string text;
            if (!ToLatin1(w, cmark_node_get_literal(n), &text) || text.rfind("<!--", 0) == 0) break;
            w.BeginBlock(n);
            w.Align(ALIGN_LEFT);
            w.Text(text);
            w.EndBlock();
            break;
        }
        case CMARK_NODE_BLOCK_QUOTE: {
            const std::string around = w.colour;
            w.Colour(QUOTE_COLOUR);
            w.Italic(1);
            Blocks(w, n);
            w.Italic(-1);
            w.Colour(around);
            break;
        }
        case CMARK_NODE_LIST:
            List(w, n);
            break;
        default:
            Blocks(w, n);
            break;
        }
    }
}

}  // namespace

bool ImportMarkdown(std::string_view source, bool plain, const picture_size_t& picture_size, import_result_t* out)
{
    *out = import_result_t{};
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    out->error = CheckEncoding(source);
    if (!out->error.empty()) return false;
    const std::string markdown = plain ? PlainAsMarkdown(source) : std::string(source);
    node_ptr doc(cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    if (!doc) {
        out->error = "1: out of memory";
        return false;
    }
    writer_t w;
    w.picture_size = &picture_size;
    Blocks(w, doc.get());
    if (!w.error.empty()) {
        out->error = w.error;
        return false;
    }
    if (w.line_open) w.EndLine();
    // A page break as the last thing would leave an empty page.
    const std::string page_break = AuaTagText(TAG_NEWPAGE);
    if (w.out.size() >= page_break.size() &&
        w.out.compare(w.out.size() - page_break.size(), page_break.size(), page_break) == 0) {
        w.out.resize(w.out.size() - page_break.size());
        w.Warn("a page break with nothing after it: left out");
    }
    w.out += "\r\n";
    out->text = std::move(w.out);
    out->warnings = std::move(w.warnings);
    return true;
}
