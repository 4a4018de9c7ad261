// An article's text walked the way the layout reads it, without laying it
// out: tags (with their bodies split) and words (cut by the layout's word
// rules), each with the formatting the tags before it have set. The tools
// that check, pack and paginate articles read articles through this; what a
// tag means (its table entry, what it does to the formatting) comes from the
// markup (mag/aua_markup.h).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "mag/aua_markup.h"

struct scan_item_t {
    int is_tag = 0;
    int offset = 0;  // first byte (the "<" of a tag)
    int end = 0;     // the byte after it: where the layout goes on
    int page = 0;    // the page it lies on, from 0, as the page scan counts them
    // A tag.
    std::string_view body;  // between the brackets
    tag_t tag;
    const aua_tag_info_t* info = nullptr;  // its table entry, null for an unknown tag
    int closed = 1;                        // 0: no ">" within the window ("tag not closed!"); the walk ends
    char inserted = 0;                     // a char tag: the character it sets (a visible word of its own)
    // A word: its characters as the layout collects them.
    std::string_view raw;  // the bytes [offset, end)
    aua_word_t word;
    int visible = -1;  // offset of the word's first character above a blank (a char
                       // tag's "<" when it sets one), -1 none
    // The formatting in force: for a word while it is set; for a tag, after it.
    aua_format_t style;

    // A tag of that kind.
    bool Is(aua_tag_kind_t kind) const { return is_tag && info && info->kind == kind; }
    // A tag after which the layout places the next word afresh.
    bool EndsLine() const { return is_tag && info && info->ends_line; }
};

// Calls `visit` for every tag and word in text order. `visit` returns false to
// stop the walk.
void ScanArticle(std::string_view text, const std::function<bool(const scan_item_t&)>& visit);

// 1-based line of a text offset (lines end at a line feed, or at a carriage
// return not followed by one).
int LineOfOffset(std::string_view text, int offset);

// The first `count` words from `offset` on, as one text for messages (blanks
// between them, tags left out, cut to about 60 characters).
std::string WordsFrom(std::string_view text, int offset, int count = 6);
