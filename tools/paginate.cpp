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
    ScanArticle(text, [&](const scan_item_t& it) {
        if (it.is_tag) {
            if (it.Is(TAG_BR)) breaks++;
            if (it.Is(TAG_NEWPAGE)) breaks += 2;  // a page starts a paragraph
            if (it.EndsLine()) after_glue = false;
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
        const bool h = w.style.first > body.first || (w.style.second && !body.second);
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
        if (p > 0) FitLayout(&fa, p - 1);  // the page's starting state
        const int start = fa.article.page_start[p], end = FitPageEnd(fa, p);
        fit_page_t shown = FitLayoutCut(&fa, p, end);
        if (!shown.errors.empty()) {
            const fit_error_t& e = shown.errors[0];
            out->problems.push_back(Where(text, e.offset >= 0 ? e.offset : start, p) + e.message);
            ok = false;
            break;
        }
        if (!shown.overflow && shown.deepest <= FIT_LAST_BASELINE) continue;
        if (fa.article.page_count >= AUA_MAX_PAGES) {
            out->problems.push_back(Where(text, start, p) + "more than " + std::to_string(AUA_MAX_PAGES) +
                                    " pages: split the article in two");
            ok = false;
            break;
        }

        // The words of this page where it may end; the page's first word never.
        std::vector<word_info_t> all = Words(text);
        std::vector<word_info_t> words;
        for (const word_info_t& w : all)
            if (w.start >= start && w.start < end) words.push_back(w);
        std::vector<int> cuts;
        std::vector<size_t> index;  // into words
        for (size_t k = 1; k < words.size(); k++)
            if (words[k].cut_ok) {
                cuts.push_back(words[k].start);
                index.push_back(k);
            }
        const int last = FitLastCut(&fa, p, cuts, FIT_LAST_BASELINE);
        if (last < 0) {
            out->problems.push_back(Where(text, start, p) + "its first line alone does not fit on a page");
            continue;
        }
        auto position = [&](int offset) {
            return size_t(std::lower_bound(cuts.begin(), cuts.end(), offset) - cuts.begin());
        };
        size_t b = index[position(last)];  // break before words[b]

        // A paragraph's end where it lies in the lower half of the page (the
        // end of a heading is none: the heading would be left behind).
        for (size_t k = b; k > 0; k--) {
            if (!words[k].para || !words[k].cut_ok || words[k - 1].heading) continue;
            if (FitLayoutCut(&fa, p, words[k].start).deepest >= FIT_LAST_BASELINE / 2) b = k;
            break;
        }
        // No heading alone at the bottom, nor with one line under it: the
        // page ends before the heading instead.
        auto depth = [&](size_t k) { return FitLayoutCut(&fa, p, k < words.size() ? words[k].start : end).deepest; };
        auto mend_heading = [&] {
            for (;;) {
                size_t k = b;  // words[k - 1]: the last heading word before the break
                while (k > 0 && !words[k - 1].heading) k--;
                if (k == 0) return;
                size_t h = k - 1;
                while (h > 0 && words[h - 1].heading) h--;
                if (h == 0 || !words[h].cut_ok) return;         // the heading opens the page: leave it
                if (k < b && depth(k + 1) != depth(b)) return;  // two lines or more under it
                b = h;
            }
        };
        mend_heading();
        // No paragraph's last line alone at the next page's top: one more line goes with it.
        if (!words[b].para) {
            size_t para_end = b + 1;
            while (para_end < words.size() && !words[para_end].para) para_end++;
            const int rest_end = para_end < words.size() ? words[para_end].start : end;
            std::string trial = text;
            trial.insert(size_t(words[b].start), kBreak);
            fit_article_t next;
            if (FitOpen(&next, name, trial)) {
                FitLayout(&next, p);
                fit_page_t top = FitLayoutCut(&next, p + 1, rest_end + int(kBreak.size()));
                if (top.errors.empty() && top.deepest == 0) {
                    // The start of the page's last line: the last word before which less is set.
                    const int y = FitLayoutCut(&fa, p, words[b].start).deepest;
                    size_t k = b;
                    while (k > 1 && (!words[k - 1].cut_ok || FitLayoutCut(&fa, p, words[k - 1].start).deepest >= y))
                        k--;
                    if (k > 1 && words[k - 1].cut_ok) {
                        b = k - 1;
                        mend_heading();
                    }
                }
            }
            FitClose(&next);
        }
        text.insert(size_t(words[b].start), kBreak);
        out->inserted++;
    }
    FitClose(&fa);
    out->text = ok ? text : std::string(original);
    if (!ok) out->inserted = 0;
    return ok;
}
