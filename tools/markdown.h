// Markdown (CommonMark, read by Debian's cmark library) and plain text turned
// into an article in the magazine's markup, in the styles of the sample
// issue: a serif title and headings, justified paragraphs in verdana with an
// empty line between them, italic and bold, code in the mono family, links,
// pictures centred on lines of their own with the text below them, lists
// with their markers and indents, block quotes in italic, a page break for a
// thematic break ("---" alone). The tags are written through the markup's own
// writer (mag/aua_markup.h); the pages are not broken here (tools/paginate.h
// does that).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The size of a picture the article shows, in pixels, as the magazine loads
// it; false when it does not load.
using picture_size_t = std::function<bool(const std::string& file, int* width, int* height)>;

struct import_result_t {
    std::string text;                   // the article: Latin-1, CR LF line ends
    std::vector<std::string> warnings;  // "LINE: what", where the result differs from the source
    std::string error;                  // "LINE: why" when nothing could be made: UTF-8, as the source
};

// Converts `source` (UTF-8, a byte order mark and any line ends allowed).
// `plain`: the source is plain text, whose every character stands for
// itself; its paragraphs are the runs of lines between empty lines. False
// with out->error for text that is not UTF-8 or holds a character Latin-1
// lacks, naming the line.
bool ImportMarkdown(std::string_view source, bool plain, const picture_size_t& picture_size, import_result_t* out);
