#include "tools/page_fit.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "data/archive.h"
#include "mag/aua_layout.h"
#include "mag/text.h"
#include "shell/shell.h"
#include "tools/aua_scan.h"

namespace {

std::vector<uint32_t> frame(size_t(_W) * _H);

// Moves the markup errors recorded since `since` to *out.
void TakeMarkupErrors(int since, std::vector<fit_error_t>* out)
{
    std::vector<aua_error_t> taken;
    AuaTakeErrors(&taken, since, AUA_MARKUP);
    for (const aua_error_t& e : taken) out->push_back({e.message, e.offset});
}

// One layout of art's page, as the viewer does it: the screen furniture
// leaves verdana, regular, selected.
fit_page_t Measure(article_t& art, int page)
{
    fit_page_t out;
    const int since = AuaErrorSerial();
    InitFont(frame.data(), _W, _H);
    SetFont("verdana", 0, 0);
    art.page = page;
    LayoutPage(frame.data(), _W, _H, &art);
    TakeMarkupErrors(since, &out.errors);
    const layout_outcome_t& o = LastLayoutOutcome();
    out.overflow = o.overflow;
    out.stop = o.stop_offset;
    out.link_open = o.link_open;
    out.deepest = o.deepest_y;
    out.picture_bottom = o.deepest_picture;
    out.pictures.assign(o.pictures, o.pictures + o.picture_count);
    return out;
}

}  // namespace

int FitDepth(const fit_page_t& page)
{
    // Descenders reach 5 pixels below the baseline (FIT_LAST_BASELINE).
    return page.picture_bottom < 0 ? page.deepest : std::max(page.deepest, page.picture_bottom - 5);
}

int FitOpen(fit_article_t* a, std::string_view name, std::string_view text)
{
    FitClose(a);
    a->name = name;
    a->text = text;
    a->laid_out = -1;
    a->scan_errors.clear();
    const int since = AuaErrorSerial();
    InitFont(frame.data(), _W, _H);
    int ok = LoadArticleText(a->name.c_str(), std::span<const uint8_t>((const uint8_t*)a->text.data(), a->text.size()),
                             &a->article);
    TakeMarkupErrors(since, &a->scan_errors);
    SetViewerArea(&a->article);
    return ok;
}

void FitClose(fit_article_t* a) { FreeArticle(&a->article); }

fit_page_t FitLayout(fit_article_t* a, int page)
{
    fit_page_t r;
    for (int p = std::max(0, a->laid_out + 1); p <= page; p++) r = Measure(a->article, p);
    if (page <= a->laid_out) r = Measure(a->article, page);  // again: the start state is kept
    a->laid_out = std::max(a->laid_out, page);
    return r;
}

fit_page_t FitLayoutCut(fit_article_t* a, int page, int cut)
{
    article_t part;
    cut = std::clamp<int>(cut, 0, int(a->text.size()));
    // Blanks and line ends before the cut are no text the reader sees, but
    // the layout sets them as words (a line end after a break starts a new
    // line with a blank): leave them out, so only what shows is measured.
    const int start = page < a->article.page_count ? a->article.page_start[page] : 0;
    const int asked = cut;
    while (cut > start && (unsigned char)a->text[size_t(cut - 1)] <= ' ') cut--;
    // But the blank right after a word is part of that word and takes its
    // width on the line: without it a word that wraps in the reader would fit.
    if (cut < asked && cut > start && a->text[size_t(cut - 1)] != '>' &&
        (a->text[size_t(cut)] == ' ' || a->text[size_t(cut)] == '\r'))
        cut++;
    std::vector<fit_error_t> ignored;
    const int since = AuaErrorSerial();
    int ok =
        LoadArticleText(a->name.c_str(), std::span<const uint8_t>((const uint8_t*)a->text.data(), size_t(cut)), &part);
    TakeMarkupErrors(since, &ignored);
    fit_page_t r;
    if (!ok || page >= part.page_count) {
        r.errors.push_back({"cannot measure the page", cut});
        FreeArticle(&part);
        return r;
    }
    SetViewerArea(&part);
    if (page > 0 && a->article.page_style_valid[page]) {
        part.page_style[page] = a->article.page_style[page];
        part.page_style_valid[page] = 1;
    }
    r = Measure(part, page);
    FreeArticle(&part);
    return r;
}

int FitLastCut(fit_article_t* a, int page, const std::vector<int>& cuts, int limit)
{
    auto fits = [&](int cut) {
        fit_page_t r = FitLayoutCut(a, page, cut);
        return r.errors.empty() && !r.overflow && FitDepth(r) <= limit;
    };
    int lo = 0, hi = int(cuts.size()) - 1, best = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (fits(cuts[size_t(mid)])) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best < 0 ? -1 : cuts[size_t(best)];
}

int FitPageEnd(const fit_article_t& a, int page)
{
    if (page + 1 >= a.article.page_count) return int(a.text.size());
    size_t next = size_t(a.article.page_start[page + 1]);
    size_t lt = a.text.rfind('<', next > 0 ? next - 1 : 0);
    return lt == std::string::npos ? int(next) : int(lt);
}

std::vector<int> FitWordStarts(std::string_view text, int from, int to)
{
    std::vector<int> out;
    bool after_glue = false;  // the last word ended at a tag that does not end the line
    ScanArticle(text, [&](const scan_item_t& it) {
        if (it.offset >= to) return false;
        if (it.EndsLine()) after_glue = false;
        if (it.visible >= 0 && it.visible >= from && !after_glue) out.push_back(it.visible);
        if (it.is_tag) {
            if (it.inserted) after_glue = true;  // a char tag's character is glued to what follows
        } else if (it.word.length > 0) {
            after_glue = it.word.glued != 0;
        }
        return it.closed != 0;
    });
    return out;
}
