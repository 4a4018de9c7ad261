// The article markup: loading an article file, dividing it into pages,
// cutting its text into words and carrying out its tags.
//
// An article is a Latin-1 text with tags in angle brackets ("<b>", "<size 12>",
// "<link http://x>" ...). The tags act on the text output (mag/text.h) and on
// the page layout (mag/aua_layout.h), which reads the text page by page.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int AUA_MAX_PAGES = 50;    // pages an article can have
inline constexpr int AUA_TEXT_SPARE = 128;  // zero bytes kept after the text
inline constexpr int AUA_FILE_NAME = 64;    // article file name: 63 characters + zero
inline constexpr int AUA_TAG_WINDOW = 128;  // the ">" must come within this many characters
inline constexpr int AUA_TAG_ARGS = 4;      // arguments after the tag name
inline constexpr int AUA_TAG_WORD = 128;    // tag name or argument: 127 characters + zero
inline constexpr int AUA_WORD_MAX = 127;    // longest word; 128 characters or more is an error
inline constexpr int AUA_STYLE_NAME = 128;  // family / font file: 127 characters + zero

// A snapshot of the formatting state, taken and restored by the layout
// (SaveStyle / RestoreStyle in mag/aua_layout.h). Pen x and y are relative to
// the text area's top-left corner, y on the baseline.
struct style_t {
    int align = 0;                        // 0 left, 1 right, 2 centre, 3 justified
    char family[AUA_STYLE_NAME] = {};     // font family as given to SetFont
    char font_file[AUA_STYLE_NAME] = {};  // font file composed from it
    int x = 0, y = 0;                     // pen
    int size = 10;                        // points
    int r = 255, g = 255, b = 255;        // colour
    int bold = 0, italic = 0, underline = 0;
    int cur_link = -1;  // link entry being built, -1 none
};

// One open article. The viewer (and the tools) hold one; the text is owned
// by the record from LoadArticle until FreeArticle.
struct article_t {
    char name[AUA_FILE_NAME] = {};                 // file name as opened
    uint8_t* text = nullptr;                       // length bytes, then AUA_TEXT_SPARE zero bytes (stack heap)
    int length = 0;                                // text bytes
    int page_count = 0;                            // 1..AUA_MAX_PAGES after a good load, 0 after a scan error
    int page = 0;                                  // current page, from 0
    int page_start[AUA_MAX_PAGES] = {};            // text offset where each page begins
    style_t page_style[AUA_MAX_PAGES] = {};        // starting state of each page ...
    int page_style_valid[AUA_MAX_PAGES] = {};      // ... valid once its predecessor was laid out
    int left = 0, top = 0, right = 0, bottom = 0;  // text area in frame pixels
    int dropped_newpage = -1;                      // offset of the first "newpage" tag past the page limit, -1 none
};

// A parsed tag: the name and up to four arguments, each also read as an
// integer the way "%i" reads (decimal, 0x hex, 0 octal; not a number: 0).
struct tag_t {
    char name[AUA_TAG_WORD] = {};
    char arg[AUA_TAG_ARGS][AUA_TAG_WORD] = {};
    int num[AUA_TAG_ARGS] = {};
    int arg_count = 0;  // arguments present, 0..AUA_TAG_ARGS
};

// A word cut from the text: its characters up to and including the separator
// space, and whether nothing separates it from what follows.
struct aua_word_t {
    char text[AUA_WORD_MAX + 2] = {};  // first AUA_WORD_MAX + 1 characters, zero-terminated
    int length = 0;                    // characters collected (may exceed what text holds)
    int glued = 0;                     // 1: ended at a tag or the end of the text
};

// Opens `file_name` through the data archive and loads it: page 0 current,
// pages scanned, all page styles invalid, text area = the text output's
// current target (0, 0, width, height). Returns 1, or 0 when the file cannot
// be opened or read or memory runs out (nothing is reported). A markup error
// found by the scan goes to AuaError; the article is then loaded with its
// page count 0. Any text held by `article` before is released first.
int LoadArticle(const char* file_name, article_t* article);

// The same from bytes in memory (tools, tests); the bytes are copied.
// `file_name` is only stored. Returns 1, or 0 when memory runs out.
int LoadArticleText(const char* file_name, std::span<const uint8_t> bytes, article_t* article);

// Releases the text; the record may be loaded again.
void FreeArticle(article_t* article);

// Finds the page starts: page 0 at offset 0, each "newpage" tag starts a
// page right after it; at most AUA_MAX_PAGES pages (later "newpage" tags are
// noted in dropped_newpage and ignored, so the rest of the text stays on the
// last page). Returns the page count, 0 after "tag not closed!".
int ScanPages(article_t* article);

// Parses and carries out the tag whose body starts `rest` (the text right
// after its "<", up to the end of the article). Returns the body length, so
// that the caller advances by body + 2, plus 1 when a char tag inserted ">".
// An unclosed tag reports "tag not closed!" and returns 0.
int ParseTag(std::string_view rest);

// Splits a tag body (without brackets) into a tag_t; does not carry it out.
void SplitTag(std::string_view body, tag_t* tag);

// Collects the word that starts at `pos` in `text` by the word rules (a
// carriage return becomes a space, other control characters are dropped, a
// space ends the word after it, a "<" or the end of the text ends it glued).
// Returns the offset after the word: at the "<", after its separator, or the
// end of the text.
int CollectWord(std::string_view text, int pos, aua_word_t* word);

// Reports a markup or layout error: "*** AUA Exception: '%s'\n", after the
// article's file and line (AuaSetErrorArticle), through DisplayError (the
// display closes and every loop ends), or to the hook set with
// AuaSetErrorHook. Callers stop what they were doing.
void AuaError(const char* message);

// The same with `detail` on a line of its own after the box's text (what is
// wrong with which file, say); the hook receives the bare message.
void AuaErrorWith(const char* message, const char* detail);

// Receives every AuaError instead of DisplayError: the bare message and the
// text offset being worked on (-1 when unknown). Null restores DisplayError.
using aua_error_hook_t = void (*)(const char* message, int offset);
void AuaSetErrorHook(aua_error_hook_t hook);

// Number of AuaError reports since the program started; the layout compares
// it before and after a step to stop a page at its first error.
int AuaErrorCount();

// The text offset that AuaError reports with (set by the scan and the layout
// as they walk the text; -1 when not inside an article).
void AuaSetErrorOffset(int offset);

// The article whose text the error offset is in (set by the scan and the
// layout while they work on it; null when none). While one is set, the box
// of AuaError begins with "FILE, line N: " (the line the offset lies on; just
// "FILE: " without an offset) before "*** AUA Exception: ...".
void AuaSetErrorArticle(const article_t* article);
