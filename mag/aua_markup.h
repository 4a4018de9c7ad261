// The article markup: loading an article file, dividing it into pages,
// cutting its text into words and carrying out its tags.
//
// An article is a Latin-1 text with tags in angle brackets ("<b>", "<size 12>",
// "<link http://x>" ...). The tags act on the text output (mag/text.h) and on
// the page layout (mag/aua_layout.h), which reads the text page by page.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int AUA_MAX_PAGES = 50;    // pages an article can have
inline constexpr int AUA_TEXT_SPARE = 128;  // zero bytes kept after the text
inline constexpr int AUA_FILE_NAME = 64;    // article file name: 63 characters + zero
inline constexpr int AUA_TAG_WINDOW = 128;  // the ">" must come within this many characters
inline constexpr int AUA_TAG_ARGS = 4;      // arguments after the tag name
inline constexpr int AUA_TAG_WORD = 128;    // tag name or argument: 127 characters + zero
inline constexpr int AUA_WORD_MAX = 127;    // longest word; 128 characters or more is an error
inline constexpr int AUA_STYLE_NAME = 128;  // family / font file: 127 characters + zero

// Sizes the "size" tag accepts, in points: the glyph renderer and the line
// advance (size + 5) need a positive size, and beyond 200 points a glyph is
// taller than half the page while the cache of 256 glyphs grows to hundreds
// of megabytes.
inline constexpr int AUA_MIN_SIZE = 1, AUA_MAX_SIZE = 200;

// Alignments (style_t::align, aua_format_t::align).
inline constexpr int ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTER = 2, ALIGN_JUSTIFY = 3;

// A snapshot of the formatting state, taken and restored by the layout
// (SaveStyle / RestoreStyle in mag/aua_layout.h). Pen x and y are relative to
// the text area's top-left corner, y on the baseline.
struct style_t {
    int align = ALIGN_LEFT;               // ALIGN_*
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
// found by the scan is recorded (AuaError); the article is then loaded with
// its page count 0. Any text held by `article` before is released first.
int LoadArticle(const char* file_name, article_t* article);

// Why the last LoadArticle did not load a file that is there, in a few words
// ("100 MB, articles may have at most 64 MB"); empty when it loaded or found
// no file.
std::string ArticleLoadProblem();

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
// An unclosed tag records "tag not closed!" and returns 0.
int ParseTag(std::string_view rest);

// Splits a tag body (without brackets) into a tag_t; does not carry it out.
void SplitTag(std::string_view body, tag_t* tag);

// Collects the word that starts at `pos` in `text` by the word rules (a
// carriage return becomes a space, other control characters are dropped, a
// space ends the word after it, a "<" or the end of the text ends it glued).
// Returns the offset after the word: at the "<", after its separator, or the
// end of the text.
int CollectWord(std::string_view text, int pos, aua_word_t* word);

// ---- The tags. One table says which tags there are and which of them end
// the line segment; FormatTag says what each does to the formatting. The
// layout carries them out with these, and the tools that read articles
// without laying them out (lint, paginate, pack, preview) take both from here.

// Every tag the magazine knows, by what it does.
enum aua_tag_kind_t {
    TAG_CHAR,          // "char C": sets C (a blank, "<" or ">" too) as a word glued to what follows
    TAG_FONT,          // "font FAMILY"
    TAG_COLOR,         // "color RRGGBB" (hexadecimal) or "color R G B"
    TAG_BOLD,          // "bold on|off"
    TAG_ITALIC,        // "italic on|off"
    TAG_B,             // "b": bold
    TAG_B_END,         // "/b"
    TAG_I,             // "i": italic
    TAG_I_END,         // "/i"
    TAG_UL,            // "ul": underline
    TAG_UL_END,        // "/ul"
    TAG_SIZE,          // "size POINTS", AUA_MIN_SIZE..AUA_MAX_SIZE
    TAG_BR,            // "br": line break
    TAG_NEWPAGE,       // "newpage": page break
    TAG_LEFT,          // "left", "right", "center", "aj" (justified): alignments
    TAG_RIGHT,         //
    TAG_CENTER,        //
    TAG_AJ,            //
    TAG_TAB,           // "tab STEP": to the next multiple of STEP pixels
    TAG_CTAB,          // "ctab N": the same in widths of "X"
    TAG_IMAGE,         // "image FILE": a picture at the pen, text flows around it
    TAG_IMAGETRANS,    // "imagetrans FILE": the same, magenta (FF00FF) transparent
    TAG_IMAGEXY,       // "imagexy FILE X Y": a picture at X, Y of the text area
    TAG_IMAGEXYTRANS,  // "imagexytrans FILE X Y": the same, magenta transparent
    TAG_LINK,          // "link TARGET": the text up to "/link" opens TARGET
    TAG_LINK_END,      // "/link"
    TAG_REM,           // "rem ...": a comment
};

struct aua_tag_info_t {
    const char* name;  // as written, compared without regard to A-Z case
    aua_tag_kind_t kind;
    int ends_line;  // 1: the layout places the next word afresh after it
};

// The table entry of a tag name, or null for a tag the magazine does not know
// ("unknown tag '%s'!").
const aua_tag_info_t* FindTag(std::string_view name);

// The formatting the tags set, as far as the text alone tells it. An article
// starts as the screen furniture leaves the text output: verdana, size 10,
// white, left-aligned.
struct aua_format_t {
    char family[AUA_STYLE_NAME] = "verdana";
    int bold = 0, italic = 0, underline = 0;
    int size = 10;                  // points
    int r = 255, g = 255, b = 255;  // colour
    int align = ALIGN_LEFT;
    int link_open = 0;  // between "link" and "/link"
};

// Carries what `tag` does to the formatting into `format` and returns the
// tag's table entry (null for an unknown tag, which changes nothing). A size
// outside AUA_MIN_SIZE..AUA_MAX_SIZE changes nothing either; the layout
// reports it.
const aua_tag_info_t* FormatTag(const tag_t& tag, aua_format_t* format);

// The character a "char" tag sets, read from its raw body (without brackets):
// the one right after "char ", so that a blank or a "<" counts as well. A
// body of exactly "char " means the character was the ">" that ended it; the
// tag then takes the next ">" as its end (*closes_late = 1). Returns the
// character's code 0..255, or -1 when the body is shorter.
int CharTagCharacter(std::string_view body, int* closes_late);

// ---- Writing the markup. The kit writes articles with these, so a tag is
// spelled as the table above spells it.

// The tag of `kind` as written: "<name>", or "<name ARG>" when `arg` is given.
std::string AuaTagText(aua_tag_kind_t kind, std::string_view arg = {});

// Latin-1 text written so that the reader shows it as it stands: each "<" as
// a char tag (a ">" outside a tag shows as it is), each tab, which the reader
// drops, as a blank. Line ends stay as they are.
std::string AuaPlainText(std::string_view latin1);

// The position of the ">" that closes the tag whose body starts `rest` (the
// text right after its "<"), or -1 when none comes within AUA_TAG_WINDOW
// characters ("tag not closed!").
int FindTagEnd(std::string_view rest);

// ---- Errors. The markup, the layout and the text output show nothing
// themselves: each error is recorded here, with the text of the box the
// reader is to see, until its caller takes it. The screens (viewer, menu,
// start-up) turn the record into DisplayError boxes with AuaShowErrors; the
// tools read it with AuaTakeErrors and need no window.

inline constexpr int AUA_MAX_ERRORS = 64;  // held at once; past that the oldest is forgotten

enum aua_error_kind_t {
    AUA_MARKUP = 1,  // a markup or layout error: counted by AuaErrorCount, it ends the page
    AUA_ENGINE = 2,  // the font engine's "TTF ERROR: ..."; the layout goes on
};

struct aua_error_t {
    int serial = 0;  // AuaErrorSerial() as it was when the error was recorded
    int kind = AUA_MARKUP;
    int offset = -1;      // the text offset being worked on, -1 unknown
    std::string message;  // the bare message ("tag not closed!", "TTF ERROR: ...")
    std::string box;      // the whole text of the reader's box
};

// Records a markup or layout error: the box reads "*** AUA Exception: '%s'\n",
// after the article's file and line (AuaSetErrorArticle). Goes to the hook
// instead when one is set (AuaSetErrorHook). Callers stop what they were doing.
void AuaError(const char* message);

// The same with `detail` on a line of its own after the box's text (what is
// wrong with which file, say); the hook receives the bare message.
void AuaErrorWith(const char* message, const char* detail);

// Records a font engine error: message and box "TTF ERROR: `text`". Never goes
// to the hook and is not counted by AuaErrorCount.
void AuaEngineError(const char* text);

// Moves the recorded errors of the kinds in `kinds` (AUA_MARKUP | AUA_ENGINE)
// numbered `since` or later to the end of *out, oldest first; the others stay.
void AuaTakeErrors(std::vector<aua_error_t>* out, int since = 0, int kinds = AUA_MARKUP | AUA_ENGINE);

// Records taken errors again, oldest first, under new numbers, as if they
// happened now: for work done ahead (a page composed before it is shown)
// whose errors belong to the moment it is used. AuaErrorCount does not
// change: they were counted when they first happened.
void AuaRecordAgain(const std::vector<aua_error_t>& errors);

// Hands the box text of every recorded error to `show` (DisplayError on a
// screen), oldest first, and forgets them.
void AuaShowErrors(void (*show)(const char* text));

// The number the next recorded error gets: errors recorded from now on are
// numbered this or later.
int AuaErrorSerial();

// Receives every markup error (AuaError, AuaErrorWith) instead of the record,
// as it happens: the bare message and the text offset being worked on (-1 when
// unknown). Null (the default) records them.
using aua_error_hook_t = void (*)(const char* message, int offset);
void AuaSetErrorHook(aua_error_hook_t hook);

// Number of markup errors since the program started, recorded or hooked; the
// layout compares it before and after a step to stop a page at its first error.
int AuaErrorCount();

// The text offset that AuaError reports with (set by the scan and the layout
// as they walk the text; -1 when not inside an article).
void AuaSetErrorOffset(int offset);

// The article whose text the error offset is in (set by the scan and the
// layout while they work on it; null when none). While one is set, the box
// of AuaError begins with "FILE, line N, page P: " (the line and the page,
// from 1, the offset lies on; without the page before the pages are known,
// and just "FILE: " without an offset) before "*** AUA Exception: ...".
void AuaSetErrorArticle(const article_t* article);
