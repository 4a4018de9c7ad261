// The article layout: lays out one page of an article into a frame (lines,
// the four alignments, pictures with text flowing around them, tabs), records
// the page's link rectangles and carries the formatting from page to page.
//
// Positions are relative to the text area's top-left corner (the article's
// left, top) unless a comment says "frame"; the pen y is the baseline.
#pragma once
#include <cstdint>
#include <string_view>

#include "mag/aua_markup.h"

inline constexpr int AUA_LINE_WORDS = 128;   // words waiting in one line
inline constexpr int AUA_MAX_BOXES = 10;     // pictures per page
inline constexpr int AUA_MAX_LINKS = 40;     // link rectangles per page
inline constexpr int AUA_LINK_TARGET = 256;  // target: 255 characters + zero
// An article's picture may be four screens wide and four high, at most: a
// page shows 640 x 480 of it, and a file claiming more is refused by its
// header before it takes memory.
inline constexpr int AUA_PICTURE_MAX_WIDTH = 2560, AUA_PICTURE_MAX_HEIGHT = 1920;

// A clickable rectangle of a link. Several entries with one target form one
// link (one entry per word run or picture).
struct link_t {
    int used = 0;
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;  // x1 = -1: first rectangle not yet known
    char target[AUA_LINK_TARGET] = {};
};

// A picture's rectangle plus its margin; text does not enter it.
struct box_t {
    int used = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Lays out and draws the article's current page into `frame` (width x height
// pixels, pitch = width), clamping the current page into 0 .. page count - 1
// first. The text output must already have a font selected (the screen
// furniture leaves "verdana"). Markup and layout errors are recorded
// (AuaError) and end the page there. Takes the next page's starting style the first time.
void LayoutPage(uint32_t* frame, int width, int height, article_t* article);

// The used link entries of the last layout, in table order, in frame
// coordinates; *count receives their number. Valid until the next layout.
const link_t* CollectLinks(int* count);

// A picture as the layout placed it on the page (text-area coordinates).
struct placed_picture_t {
    int x = 0, y = 0, width = 0, height = 0;
    int offset = -1;       // text offset of its tag
    int transparent = 0;   // magenta shows what lies below
    int inline_image = 0;  // placed at the pen (image, imagetrans), not at given x, y
    int covers_text = 0;   // 1: text set on this page, before or after it, lies under it
};

inline constexpr int AUA_MAX_TEXT_RUNS = 512;  // text runs a page's check follows

// How the last LayoutPage ended, for checking tools.
struct layout_outcome_t {
    int stop_offset = 0;       // text offset where the layout stopped reading
    int by_newpage = 0;        // 1: a "newpage" tag ended the page
    int overflow = 0;          // 1: the text passed the area's bottom before the page's end
    int link_open = 0;         // 1: a link tag was still open at the end
    int errors = 0;            // markup and layout errors during the layout
    int deepest_y = 0;         // lowest baseline a word was added on (pen y)
    int deepest_picture = -1;  // lowest bottom edge of a picture placed, -1 none
    placed_picture_t pictures[AUA_MAX_BOXES];
    int picture_count = 0;
};
const layout_outcome_t& LastLayoutOutcome();

// ---- Operations used by the tags (mag/aua_markup.cpp) and the text output.

// Appends a word in the current style (no fit test) and advances the pen by
// its width. Empty words are ignored; 128 characters or more: "word too
// long!"; a full line: "too many words in line!". Both drop the word.
void AddWord(std::string_view word, int glued);

// Places the waiting words of the line segment by the alignment; the pen and
// the whole text state are the same afterwards.
void FlushLine();

// Ends the segment unstretched and moves the pen to the next multiple of
// `step` pixels strictly beyond it (no move for a step of 0 or less).
void Tab(int step);

// Tag "br": ends the line unstretched and starts a new one.
void LineBreak();

// Alignment tags: ends the segment unstretched with the old alignment, then
// sets `align` (ALIGN_*); the line continues at the pen.
void SetAlign(int align);

// Tag "newpage": the page is complete.
void EndPage();

// Draws a picture with its top-left corner at (x, y) of the text area and
// adds its box (and a link rectangle while a link is being built). `inline_image`
// (tags image, imagetrans) then ends the segment at the picture; such a
// picture whose box would overlap the box of one placed before it goes below
// that one instead, so that pictures set one after another stack.
// Missing file: "Image: file '%s' not found!"; a file that is there but
// does not load (or is larger than AUA_PICTURE_MAX_*): "Image: cannot read
// '%s': " and why (ImageProblem).
void PlaceImage(const char* file, int x, int y, int transparent, int inline_image);

// Tag "link": opens a link to `target`; tag "/link": closes it.
void BeginLink(const char* target);
void EndLink();

// Adds a link entry; returns its index, or -1 when the table is full ("too
// many links on page!") or the target has 256 characters or more
// ("link-string too long!").
int AddLink(int x1, int y1, int x2, int y2, const char* target);

// Adds a picture box; returns its index, or -1 when full ("too many boxes
// (images)!").
int AddBox(int x1, int y1, int x2, int y2);

// The nearest box edge right of x on the current line band [y - size - 5, y]:
// the smallest left edge (LineLimitRight) or right edge (LineLimitLeft) of the
// boxes beyond x; the text area's width when there is none. For
// LineLimitLeft an edge that lies inside another box of the band gives way
// to that box's right edge, so that text never starts inside a picture.
int LineLimitRight(int x);
int LineLimitLeft(int x);

// The formatting state (text output state, alignment, link being built).
void SaveStyle(style_t* style);
void RestoreStyle(const style_t& style);

// LayoutPage installs a write-box hook on the text output (SetWriteBoxHook
// in mag/text.h) for the time of the layout: while a link is being built, each
// Write's box becomes a rectangle of that link.
