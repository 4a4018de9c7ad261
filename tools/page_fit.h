// An article's pages laid out exactly as the viewer lays them out when the
// reader turns from page 0, and measured: how deep the text of a page reaches,
// and from which word on it no longer fits. Lint and paginate measure pages
// with this. Needs the text engine and a selected font (ProofOpenMagazine).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mag/aua_markup.h"
#include "mag/viewer.h"

// The lowest baseline (relative to the viewer's text area) whose descenders
// stay above the help strip, which starts at the text area's bottom;
// descenders reach 5 pixels below the baseline.
inline constexpr int FIT_LAST_BASELINE = VIEWER_AREA_BOTTOM - VIEWER_AREA_TOP - 5;

// A markup or layout error the layout reported, at its text offset (-1 unknown).
struct fit_error_t {
    std::string message;
    int offset = -1;
};

struct fit_article_t {
    std::string name;
    std::string text;
    article_t article;                     // the whole text, pages laid out in order up to laid_out
    int laid_out = -1;                     // the last page laid out
    std::vector<fit_error_t> scan_errors;  // reported while the pages were found
};

// Loads `text` as the viewer loads an article (its text area). 0 when memory
// runs out. Markup errors go to the records here, never to the screen; font
// engine errors stay in the markup's record (mag/aua_markup.h) for the caller.
int FitOpen(fit_article_t* a, std::string_view name, std::string_view text);
void FitClose(fit_article_t* a);

// What laying out one page showed.
struct fit_page_t {
    std::vector<fit_error_t> errors;         // markup or layout errors (they stop the page)
    int overflow = 0;                        // the text passed the area's bottom: the rest is never shown
    int stop = 0;                            // where the layout stopped reading
    int deepest = -1;                        // the lowest baseline a word was set on, -1 none
    int picture_bottom = -1;                 // the lowest bottom edge of a picture, -1 none
    std::vector<placed_picture_t> pictures;  // as the layout placed them
    int link_open = 0;                       // a link was still open at the end
};

// Lays out `page` (and every page before it not laid out yet, in order), as
// the reader meets it.
fit_page_t FitLayout(fit_article_t* a, int page);

// Lays out `page` of the text cut at `cut` (a word start on that page), with
// the page's starting state as the whole text gives it: what the page shows
// of the text before `cut`, blanks and line ends right before it left out.
// The pages before must have been laid out.
fit_page_t FitLayoutCut(fit_article_t* a, int page, int cut);

// How deep the page reaches, as a baseline: its deepest baseline, or a
// picture's bottom as deep as the descenders of a baseline there.
int FitDepth(const fit_page_t& page);

// The largest of `cuts` (ascending word starts on `page`) for which the text
// before it fits: no error, no overflow, FitDepth <= `limit`. -1 when none
// does.
int FitLastCut(fit_article_t* a, int page, const std::vector<int>& cuts, int limit);

// The page's end: the offset of the newpage tag that ends it, or the text's end.
int FitPageEnd(const fit_article_t& a, int page);

// The word starts of [from, to): offsets of words with a visible character,
// not glued to the word before them. Headings are not split by this either.
std::vector<int> FitWordStarts(std::string_view text, int from, int to);
