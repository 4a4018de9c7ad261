/*
 * Walks an article's text from front to back, cutting it into tags and words and handing each to a
 * visitor with its offsets, page and style. Style and page are carried from item to item, so an
 * item's values depend on the tags before it. The walk ends at the end of the text, at an unclosed
 * tag or when the visitor returns false. The excerpt builder runs on this walk; the line counter
 * reads the raw characters itself.
 */
#include "tools/aua_scan.h"

#include <algorithm>

void ScanArticle(std::string_view text, const std::function<bool(const scan_item_t&)>& visit)
{
    aua_format_t style;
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
            const int gt = FindTagEnd(rest);
            // An unclosed tag takes the rest of the text and is the last item, whatever the
            // visitor returns; the running style stays as it was.
            if (gt < 0) {
                item.closed = 0;
                item.end = n;
                item.body = rest.substr(0, size_t(AUA_TAG_WINDOW));
                SplitTag(item.body, &item.tag);
                item.info = FindTag(item.tag.name);
                item.style = style;
                visit(item);
                return;
            }
            item.body = rest.substr(0, size_t(gt));
            SplitTag(item.body, &item.tag);
            // gt counts from after the "<", so 2 covers both brackets: "<b>" at 0 has gt 1 and
            // ends at 3.
            item.end = pos + gt + 2;
            item.info = FormatTag(item.tag, &style);
            if (item.Is(TAG_CHAR)) {
                int closes_late = 0;
                const int code = CharTagCharacter(item.body, &closes_late);
                item.inserted = code > 0 ? char(code) : 0;
                item.end += closes_late;  // the ">" it set closed the body: the next ">" is the tag's
            }
            if ((unsigned char)item.inserted > ' ') item.visible = pos;
            item.end = std::min(item.end, n);
            item.style = style;
            // Raised after item.page was set: the tag itself still belongs to the page it ends.
            if (item.Is(TAG_NEWPAGE) && page < AUA_MAX_PAGES - 1) page++;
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
            if (it.EndsLine() && !out.empty() && out.back() != ' ') out += ' ';
            if (it.inserted) out += it.inserted;
            return it.closed != 0;
        }
        for (char c : std::string_view(it.word.text)) {
            c = (unsigned char)c < ' ' ? ' ' : c;
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        }
        if (it.visible >= 0) words++;
        // Tested after a whole word is added, so the result can pass 60 characters, and a count of
        // 0 still lets one through.
        return words < count && out.size() < 60;
    });
    while (!out.empty() && out.back() == ' ') out.pop_back();
    size_t start = out.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : out.substr(start);
}
