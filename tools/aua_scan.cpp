#include "tools/aua_scan.h"

#include <algorithm>
#include <cstdlib>

#include "data/archive.h"

namespace {

bool Is(const tag_t& t, const char* name) { return SameNoCase(t.name, name); }

// "%X" as the colour tag reads it: hexadecimal, unreadable counts as 0.
int Hex(const char* s)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, 16);
    return end == s ? 0 : int(uint32_t(v));
}

void Apply(const tag_t& t, scan_style_t& s)
{
    auto on = [&] { return SameNoCase(t.arg[0], "on") ? 1 : 0; };
    if (Is(t, "font")) {
        s.family = t.arg[0];
    } else if (Is(t, "color")) {
        if (t.arg_count >= 2) {
            s.r = t.num[0], s.g = t.num[1], s.b = t.num[2];
        } else {
            int rgb = Hex(t.arg[0]);
            s.r = (rgb >> 16) & 255, s.g = (rgb >> 8) & 255, s.b = rgb & 255;
        }
    } else if (Is(t, "bold")) {
        s.bold = on();
    } else if (Is(t, "italic")) {
        s.italic = on();
    } else if (Is(t, "b") || Is(t, "/b")) {
        s.bold = Is(t, "b");
    } else if (Is(t, "i") || Is(t, "/i")) {
        s.italic = Is(t, "i");
    } else if (Is(t, "ul") || Is(t, "/ul")) {
        s.underline = Is(t, "ul");
    } else if (Is(t, "size")) {
        if (t.num[0] >= 1 && t.num[0] <= 200) s.size = t.num[0];
    } else if (Is(t, "left") || Is(t, "right") || Is(t, "center") || Is(t, "aj")) {
        s.align = Is(t, "left") ? 0 : Is(t, "right") ? 1 : Is(t, "center") ? 2 : 3;
    } else if (Is(t, "link")) {
        s.link_open = 1;
    } else if (Is(t, "/link")) {
        s.link_open = 0;
    }
}

}  // namespace

std::string FontFileOf(std::string_view family, int bold, int italic)
{
    const char* suffix = bold && italic ? "Z" : bold ? "B" : italic ? "I" : "";
    return std::string(family) + suffix + ".TTF";
}

void ScanArticle(std::string_view text, const std::function<bool(const scan_item_t&)>& visit)
{
    scan_style_t style;
    int page = 0;
    int pos = 0;
    const int n = int(text.size());
    while (pos < n) {
        scan_item_t item;
        item.offset = pos;
        item.page = page;
        if (text[size_t(pos)] == '<') {
            item.is_tag = 1;
            std::string_view rest = text.substr(size_t(pos) + 1);
            size_t window = std::min<size_t>(rest.size(), AUA_TAG_WINDOW);
            size_t gt = rest.substr(0, window).find('>');
            if (gt == std::string_view::npos) {
                item.closed = 0;
                item.end = n;
                item.body = rest.substr(0, window);
                SplitTag(item.body, &item.tag);
                item.style = style;
                visit(item);
                return;
            }
            item.body = rest.substr(0, gt);
            SplitTag(item.body, &item.tag);
            item.end = pos + int(gt) + 2;
            if (Is(item.tag, "char")) {
                if (item.body.size() >= 6) {
                    item.inserted = item.body[5];
                } else if (item.body.size() == 5) {
                    item.inserted = '>';  // it closed the body: the next ">" is the tag's
                    item.end++;
                }
            }
            if ((unsigned char)item.inserted > ' ') item.visible = pos;
            Apply(item.tag, style);
            item.end = std::min(item.end, n);
            item.style = style;
            if (Is(item.tag, "newpage") && page < AUA_MAX_PAGES - 1) page++;
        } else {
            item.end = CollectWord(text, pos, &item.word);
            item.raw = text.substr(size_t(pos), size_t(item.end - pos));
            for (int i = pos; i < item.end; i++)
                if ((unsigned char)text[size_t(i)] > ' ') {
                    item.visible = i;
                    break;
                }
            item.style = style;
        }
        pos = item.end;
        if (!visit(item)) return;
    }
}

bool EndsLine(const tag_t& tag)
{
    for (const char* n : {"br", "newpage", "left", "right", "center", "aj", "tab", "ctab", "image", "imagetrans"})
        if (Is(tag, n)) return true;
    return false;
}

int LineOfOffset(std::string_view text, int offset)
{
    int line = 1;
    const int end = std::min<int>(offset, int(text.size()));
    for (int i = 0; i < end; i++) {
        char c = text[size_t(i)];
        if (c == '\n' || (c == '\r' && (size_t(i) + 1 >= text.size() || text[size_t(i) + 1] != '\n'))) line++;
    }
    return line;
}

std::string WordsFrom(std::string_view text, int offset, int count)
{
    std::string out;
    int words = 0;
    ScanArticle(text.substr(size_t(std::clamp<int>(offset, 0, int(text.size())))), [&](const scan_item_t& it) {
        if (it.is_tag) {
            if (EndsLine(it.tag) && !out.empty() && out.back() != ' ') out += ' ';
            if (it.inserted) out += it.inserted;
            return it.closed != 0;
        }
        for (char c : std::string_view(it.word.text)) {
            c = (unsigned char)c < ' ' ? ' ' : c;
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        }
        if (it.visible >= 0) words++;
        return words < count && out.size() < 60;
    });
    while (!out.empty() && out.back() == ' ') out.pop_back();
    size_t start = out.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : out.substr(start);
}
