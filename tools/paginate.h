// Page breaks where an article's pages would overflow the page area: a
// "<newpage>" tag inserted at a paragraph's end where one lies far enough
// down the page, else at the end of a line or before a picture that opens
// its line (pictures stacked one below another); never so that a heading (a line
// set larger or bolder than the body, opening a paragraph) stays alone at a
// page's bottom, nor so that a paragraph's last line stands alone at the top
// of the next page. Nothing else in the text changes, and a text whose pages
// all fit is left as it is, so a second run changes nothing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct paginate_result_t {
    std::string text;                   // the article with its page breaks
    int inserted = 0;                   // page breaks added
    std::vector<std::string> problems;  // "LINE: page N: why", pages it could not mend
};

// Needs the text engine and the article's fonts and pictures where the
// magazine finds them (ProofOpenText). False when the article cannot be
// measured (a markup error, more than 50 pages); `out->problems` says why.
bool PaginateText(std::string_view name, std::string_view text, paginate_result_t* out);
