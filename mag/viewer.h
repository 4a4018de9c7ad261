// The article viewer: the screen on which the reader reads the articles of
// one topic. Shows one page at a time, cross-fades each new page in, turns
// pages and switches articles with the cursor keys, highlights links under the
// mouse and opens a clicked link's target with the desktop.
#pragma once
#include <cstdint>
#include <span>

#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "shell/shell.h"

struct sfx_t;  // sound/sound.h

// The viewer's text area in frame pixels: below the top bar and the page
// counter, above the help strip, which starts at row VIEWER_AREA_BOTTOM.
inline constexpr int VIEWER_AREA_LEFT = 20, VIEWER_AREA_TOP = 50, VIEWER_AREA_RIGHT = _W - 20,
                     VIEWER_AREA_BOTTOM = _H - 80;

// Gives `article` the viewer's text area.
void SetViewerArea(article_t* article);

// Index, in the current page's link array, of the link last highlighted
// under the mouse; -1 when none. Kept across page and article changes.
extern int lastlink;

// Runs the viewer on the topic line `topic_line` of the configuration table
// (its word2 is the group key) from article 0, page 0, until Esc, X, F9 or
// the end of the window. Draws into pagebuf, fadebuf and screenbuf.
void ViewArticle(int topic_line);

// Loads article `number` of the group `group` (the word2 of FindEntry(number,
// group)) into `article`, releasing what it held, and sets the viewer's text
// area. Returns 1, or 0 when the file cannot be loaded (nothing reported). A
// markup error of the page scan is recorded (mag/aua_markup.h).
int OpenArticle(int number, const char* group, article_t* article);

// Composes the article screen of the article's current page into `frame`
// (_W x _H): background, clock at (611, 427), page counter, article list
// around `number` of `group`, then the laid-out page. Returns the page's
// links (frame coordinates, valid until the next layout) and their count.
// Errors of the layout and the text output are recorded (mag/aua_markup.h).
const link_t* ComposeArticlePage(uint32_t* frame, article_t* article, int number, const char* group, int* link_count);

// The page ahead: while the reader reads, the viewer composes the page a key
// is likely to ask for next, so that the key is followed by the fade and not
// by a layout. ComposePageAhead composes into `frame` (_W x _H, holding
// nothing needed until the next ShowArticlePage into it) the page after the
// article's current one (article `number` of `group`), or on its
// last page the first page of article number + 1 when that is at most
// `last_article` (opened into a record of its own); nothing when that page is
// held already, composed at the clock's current minute. Laying the page out
// notes the next page's starting style in `article`, as showing it would.
// What the composition records (mag/aua_markup.h) is taken from the record
// and kept with the page; a page given up leaves no trace (ForgetPageAhead).
void ComposePageAhead(uint32_t* frame, article_t* article, int number, const char* group, int last_article);

// The same for the menu, while a topic is chosen: the first page of the
// topic on configuration line `topic_line`, opened into a record of its own.
void ComposeTopicAhead(uint32_t* frame, int topic_line);

// The first page of article `number` of `group` when it was opened ahead:
// moves its record into *article (the record given up is freed later) and
// returns true; false when the page ahead is not that one.
bool TakeArticleAhead(int number, const char* group, article_t* article);

// Composes the article screen of the current page of `article` (article
// `number` of `group`) into `frame` as ComposeArticlePage does, unless the
// page ahead composed into `frame` is this page, composed at the clock's
// current minute: then `frame` holds it already, and its errors are recorded
// again, as the composition's. Returns
// the page's links (kept until the next call) and their count; *damaged: a
// damaged font was reported on the page (the viewer then leaves).
const link_t* ShowArticlePage(uint32_t* frame, article_t* article, int number, const char* group, int* link_count,
                              bool* damaged);

// Gives up the page ahead: its errors are dropped and the font files it was
// the first to find missing forgotten, so that composing the page later
// reports what it would have reported without the look-ahead.
void ForgetPageAhead();

// Shows every error the markup, the layout and the text output recorded
// (mag/aua_markup.h), oldest first, each in its DisplayError box. The screen
// loops (viewer, menu) and start-up call it after each step that draws or
// lays out text; the tools read the record themselves.
void ShowTextErrors();

// What one key of the viewer's key table does at a reading position.
struct viewer_key_t {
    int page = 0;                // current page afterwards
    int article = 0;             // current article afterwards
    const sfx_t* sfx = nullptr;  // effect to play (sfx_page, sfx_article, sfx_back), null none
    int leave = 0;               // Esc: back to the menu
    int outro = 0;               // X, F9: set force_outro
    int toggle_music = 0;        // F1
};

// The key table: Esc leaves; Left / Right turn pages within 0 .. page_count
// - 1; Up / Down switch articles within 0 .. last_article; X and F9 ask for
// the outro; F1 switches the music. A move that is not possible does
// nothing and plays nothing.
viewer_key_t ViewerKey(int key, int page, int page_count, int article, int last_article);

// The cross-fade level after `elapsed` ticks: (elapsed * 256 / 50, in whole
// numbers) / 0.5, truncated; 256 or more (25 ticks, half a second at 50
// ticks per second) means the new page stands.
int FadeLevel(int elapsed);

// Opens, with the desktop, the target of every link whose rectangle strictly
// contains (x, y) (frame pixels), in table order. Empty targets open nothing.
void ActivateLinks(std::span<const link_t> links, int x, int y);

// Highlights the link under (x, y) (right and bottom edges included) with
// every rectangle of the same target, on a clean copy of the page from
// fadebuf into screenbuf, and presents it; restores the clean page when the
// mouse leaves the links. Does nothing while the same target stays under it.
void LinkHover(std::span<const link_t> links, int x, int y);
