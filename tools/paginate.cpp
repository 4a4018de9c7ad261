#include "tools/paginate.h"

#include <algorithm>
#include <map>

#include "data/archive.h"
#include "tools/aua_scan.h"
#include "tools/page_fit.h"

namespace {

constexpr std::string_view kBreak = "<newpage>";

// A word where a page may start, and what the text says around it.
struct word_info_t {
    int start = 0;          // its first visible byte
    int breaks_before = 0;  // line breaks since the word before
    bool cut_ok = true;     // not glued to the word before, not inside a link
    bool heading = false;   // on a line set larger or bolder than the body
    bool para = false;      // opens a paragraph: after an empty line, or where headings and body meet
    bool picture = false;   // not a word: a picture that opens its line (a page may start before it too)
    int line = 0;           // the forced line (between line breaks) it belongs to
    int align = 0;
    std::pair<int, int> style;  // size, bold
};

std::vector<word_info_t> Words(std::string_view text)
{
    std::vector<word_info_t> words;
    std::map<std::pair<int, int>, int> styles;  // (size, bold) -> visible words
    int breaks = 0, line = 0;
    bool after_glue = false;
    int line_begin = -1;         // the first tag or word after the last line end
    bool line_has_word = false;  // a visible word since then
    ScanArticle(text, [&](const scan_item_t& it) {
        if (line_begin < 0) line_begin = it.offset;
        if (it.is_tag) {
            if (it.Is(TAG_BR)) breaks++;
            if (it.Is(TAG_NEWPAGE)) breaks += 2;  // a page starts a paragraph
            if (it.EndsLine()) after_glue = false;
            // Pictures stacked with nothing else on their lines have no word
            // between them: the page may break before each (and its tabs).
            if ((it.Is(TAG_IMAGE) || it.Is(TAG_IMAGETRANS)) && !line_has_word && !words.empty()) {
                word_info_t w;
                w.start = line_begin;
                w.breaks_before = breaks;
                w.cut_ok = !it.style.link_open;
                w.picture = true;
                if (breaks > 0) line++;
                w.line = line;
                w.align = words.back().align;
                w.style = words.back().style;
                words.push_back(w);
                breaks = 0;
            }
            if (it.Is(TAG_BR) || it.Is(TAG_NEWPAGE)) {
                line_begin = -1;
                line_has_word = false;
            }
        }
        if (it.visible >= 0) {
            word_info_t w;
            w.start = it.visible;
            w.breaks_before = words.empty() ? 2 : breaks;
            w.cut_ok = !after_glue && !it.style.link_open;
            if (breaks > 0) line++;
            w.line = line;
            w.align = it.style.align;
            w.style = {it.style.size, it.style.bold};
            styles[w.style]++;
            words.push_back(w);
            breaks = 0;
            line_has_word = true;
        }
        if (it.is_tag) {
            if (it.inserted) after_glue = true;
        } else if (it.word.length > 0) {
            after_glue = it.word.glued != 0;
        }
        return it.closed != 0;
    });
    // The body is the style most words are set in; a forced line is a
    // heading line when all its words are larger or bolder than that.
    std::pair<int, int> body{10, 0};
    int most = -1;
    for (const auto& [style, count] : styles)
        if (count > most) most = count, body = style;
    std::map<int, bool> heading_line;
    for (const word_info_t& w : words) {
        const bool h = !w.picture && (w.style.first > body.first || (w.style.second && !body.second));
        auto [it, fresh] = heading_line.emplace(w.line, h);
        if (!fresh) it->second = it->second && h;
    }
    for (size_t k = 0; k < words.size(); k++) {
        word_info_t& w = words[k];
        w.heading = heading_line[w.line];
        w.para = w.breaks_before >= 2 || (k > 0 && w.breaks_before >= 1 &&
                                          (w.heading != words[k - 1].heading || w.align != words[k - 1].align));
    }
    return words;
}

std::string Where(const std::string& text, int offset, int page)
{
    return std::to_string(LineOfOffset(text, offset)) + ": page " + std::to_string(page + 1) + ": ";
}

// A page that does not fit, being broken: the text laid out up to it and
// the words on it.
struct page_cut_t {
    fit_article_t* fa = nullptr;
    int page = 0;
    int start = 0, end = 0;          // the page's text
    std::vector<word_info_t> words;  // its words, in order
};

// The deepest baseline of the page cut before words[k] (the whole page for
// k past the last word).
int Depth(const page_cut_t& pc, size_t k)
{
    return FitDepth(FitLayoutCut(pc.fa, pc.page, k < pc.words.size() ? pc.words[k].start : pc.end));
}

// The first word that no longer fits, as an index into the page's words (the
// page's first word is never one); 0 when its first line alone does not fit.
size_t FirstOverflowing(const page_cut_t& pc)
{
    std::vector<int> cuts;
    std::vector<size_t> index;  // into words
    for (size_t k = 1; k < pc.words.size(); k++)
        if (pc.words[k].cut_ok) {
            cuts.push_back(pc.words[k].start);
            index.push_back(k);
        }
    const int last = FitLastCut(pc.fa, pc.page, cuts, FIT_LAST_BASELINE);
    if (last < 0) return 0;
    return index[size_t(std::lower_bound(cuts.begin(), cuts.end(), last) - cuts.begin())];
}

// A paragraph's end where it lies in the lower half of the page (the end of
// a heading is none: the heading would be left behind).
size_t AtParagraphEnd(const page_cut_t& pc, size_t b)
{
    for (size_t k = b; k > 0; k--) {
        const word_info_t& w = pc.words[k];
        if (!w.para || !w.cut_ok || pc.words[k - 1].heading) continue;
        if (FitDepth(FitLayoutCut(pc.fa, pc.page, w.start)) >= FIT_LAST_BASELINE / 2) b = k;
        break;
    }
    return b;
}

// No heading alone at the bottom, nor with one line under it: the page ends
// before the heading instead.
size_t KeepHeadingWithText(const page_cut_t& pc, size_t b)
{
    for (;;) {
        size_t k = b;  // words[k - 1]: the last heading word before the break
        while (k > 0 && !pc.words[k - 1].heading) k--;
        if (k == 0) return b;
        size_t h = k - 1;
        while (h > 0 && pc.words[h - 1].heading) h--;
        if (h == 0 || !pc.words[h].cut_ok) return b;              // the heading opens the page: leave it
        if (k < b && Depth(pc, k + 1) != Depth(pc, b)) return b;  // two lines or more under it
        b = h;
    }
}

// No paragraph's last line alone at the next page's top: one more line goes
// with it.
size_t KeepLastLineCompany(const page_cut_t& pc, std::string_view name, const std::string& text, size_t b)
{
    const std::vector<word_info_t>& words = pc.words;
    if (words[b].para) return b;
    size_t para_end = b + 1;
    while (para_end < words.size() && !words[para_end].para) para_end++;
    const int rest_end = para_end < words.size() ? words[para_end].start : pc.end;
    std::string trial = text;
    trial.insert(size_t(words[b].start), kBreak);
    fit_article_t next;
    if (FitOpen(&next, name, trial)) {
        FitLayout(&next, pc.page);
        fit_page_t top = FitLayoutCut(&next, pc.page + 1, rest_end + int(kBreak.size()));
        if (top.errors.empty() && top.deepest == 0) {
            // The start of the page's last line: the last word before which less is set.
            const int y = FitDepth(FitLayoutCut(pc.fa, pc.page, words[b].start));
            size_t k = b;
            while (k > 1 && (!words[k - 1].cut_ok || FitDepth(FitLayoutCut(pc.fa, pc.page, words[k - 1].start)) >= y))
                k--;
            if (k > 1 && words[k - 1].cut_ok) b = KeepHeadingWithText(pc, k - 1);
        }
    }
    FitClose(&next);
    return b;
}

// Where page `page` of `text` (laid out in *fa) must end: the index of the
// word of pc->words to break before, or 0 when the page fits or cannot be
// broken. A problem that stops the pagination goes to *stop, one that only
// leaves the page as it is to *note.
size_t BreakOf(fit_article_t* fa, const std::string& text, std::string_view name, int page, page_cut_t* pc,
               std::string* stop, std::string* note)
{
    if (page > 0) FitLayout(fa, page - 1);  // the page's starting state
    pc->fa = fa;
    pc->page = page;
    pc->start = fa->article.page_start[page];
    pc->end = FitPageEnd(*fa, page);
    fit_page_t shown = FitLayoutCut(fa, page, pc->end);
    if (!shown.errors.empty()) {
        const fit_error_t& e = shown.errors[0];
        *stop = Where(text, e.offset >= 0 ? e.offset : pc->start, page) + e.message;
        return 0;
    }
    if (!shown.overflow && FitDepth(shown) <= FIT_LAST_BASELINE) return 0;
    if (fa->article.page_count >= AUA_MAX_PAGES) {
        *stop = Where(text, pc->start, page) + "more than " + std::to_string(AUA_MAX_PAGES) +
                " pages: split the article in two";
        return 0;
    }
    for (const word_info_t& w : Words(text))
        if (w.start >= pc->start && w.start < pc->end) pc->words.push_back(w);
    size_t b = FirstOverflowing(*pc);
    if (b == 0) {
        *note = Where(text, pc->start, page) + "its first line alone does not fit on a page";
        return 0;
    }
    b = AtParagraphEnd(*pc, b);
    b = KeepHeadingWithText(*pc, b);
    return KeepLastLineCompany(*pc, name, text, b);
}

}  // namespace

bool PaginateText(std::string_view name, std::string_view original, paginate_result_t* out)
{
    *out = paginate_result_t{};
    std::string text(original);
    fit_article_t fa;
    bool ok = true;
    for (int p = 0; ok; p++) {
        if (!FitOpen(&fa, name, text) || !fa.scan_errors.empty()) {
            out->problems.push_back(fa.scan_errors.empty()
                                        ? "0: page 1: cannot be loaded"
                                        : Where(text, fa.scan_errors[0].offset, 0) + fa.scan_errors[0].message);
            ok = false;
            break;
        }
        if (p >= fa.article.page_count) break;
        page_cut_t pc;
        std::string stop, note;
        const size_t b = BreakOf(&fa, text, name, p, &pc, &stop, &note);
        if (!note.empty()) out->problems.push_back(note);
        if (!stop.empty()) {
            out->problems.push_back(stop);
            ok = false;
        }
        if (b == 0) continue;
        text.insert(size_t(pc.words[b].start), kBreak);
        out->inserted++;
    }
    FitClose(&fa);
    out->text = ok ? text : std::string(original);
    if (!ok) out->inserted = 0;
    return ok;
}
