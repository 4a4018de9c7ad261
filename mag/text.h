// TrueType text output: one global text state (target buffer, text area, pen,
// size, colour, style, font), anti-aliased glyphs rendered by FreeType into a
// cache, and the calls that draw and measure text into 32-bit frames.
//
// Coordinates: the pen (x, y) is relative to the text area's (left, top); y is
// the baseline of the current line. The text area is in target pixels.
// Font files are named family + "" / "B" / "I" / "Z" + ".TTF" and found
// without regard to letter case, loose in the working directory or else as a
// member of the data archive, so an issue can pack them; either is read whole.
// A variable font opened for bold or italic is set to its named instance
// nearest that style (weight 700, italic or slanted).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int TEXT_NAME = 128;    // family / font file fields: 127 characters + zero
inline constexpr int MAX_FONTS = 10;     // font files open at once, never closed
inline constexpr int MAX_FONT_IDS = 32;  // distinct font file names that get a cache id
// The glyph cache holds every glyph an issue's pages use (the sample issue's
// fonts, styles and sizes take 379 glyphs, 187 KiB) and is kept for the
// program's life, across pages and articles. Its memory is bounded: at most
// GLYPH_SLOTS glyphs and GLYPH_CACHE_BYTES of their pixels (a single glyph
// larger than that, from an absurd size tag, is kept alone until the next
// one). When full, a glyph chosen at random makes room.
inline constexpr int GLYPH_SLOTS = 2048;                        // rendered glyphs kept
inline constexpr int64_t GLYPH_CACHE_BYTES = int64_t{4} << 20;  // their pixels, bytes

// The one text state. Callers set it through the calls below; the article
// layout also reads and restores its fields directly (style snapshots).
struct text_state_t {
    uint32_t* buffer = nullptr;     // target pixels 0x00RRGGBB, not owned
    int width = 0;                  // target width = pitch, pixels
    int height = 0;                 // target height, pixels
    int left = 0, top = 0;          // text area, target pixels; the pen is relative to (left, top)
    int right = 0, bottom = 0;      // Write wraps when left + x passes right; bottom is for the layout
    int x = 0, y = 0;               // pen; y is the baseline
    int size = 10;                  // character size in points (96 dpi: 1 pt = 4/3 px)
    int r = 255, g = 255, b = 255;  // colour 0..255; all 255 draws additively
    int bold = 0, italic = 0;       // style flags; they take effect only through SetFont
    int underline = 0;              // takes effect at once
    char family[TEXT_NAME] = {};    // name last given to SetFont
    char fontfile[TEXT_NAME] = {};  // file name composed from it, e.g. "verdanaB.TTF"
    int font = -1;                  // font table entry in use (see DrawText); -1 = none yet
};
extern text_state_t text_state;

// Errors of the font engine are recorded as "TTF ERROR: ..." (AuaEngineError
// in mag/aua_markup.h); nothing here shows a window. A font file whose glyph
// does not render (a damaged file that still opens) is damaged: "the font
// file 'F' is damaged: WHAT" is recorded as a markup error (AuaError), once
// for each composition that uses the font (from one InitFont to the next:
// when the glyph failed, when SetFont selects it, when text is drawn or
// measured in it), and its glyphs that do not render draw nothing.

// Engine start (once, at start-up): starts FreeType with the five coverage
// levels 0, 64, 128, 192, 255 and empties the glyph index. 0 after recording
// "Error while initializing truetype engine".
int InitTextEngine();
// Engine end (at shutdown): releases every cached glyph and every opened
// font, then closes FreeType. Safe to call when the start failed.
void CloseTextEngine();

// Targets `buffer` (width x height pixels, pitch = width, owned by the
// caller): text area := whole buffer, pen := (0, 0), size := 10, colour :=
// white. Font, family, bold, italic and underline stay as they are. Starts a
// composition: a damaged font is reported again when it is used.
void InitFont(uint32_t* buffer, int width, int height);

// The font file the text output opens for `family` in a style: the family's
// first TEXT_NAME - 1 characters + "Z" (bold italic), "B" (bold), "I"
// (italic) or "" + ".TTF", cut to TEXT_NAME - 1 characters as the state's
// field holds it.
std::string FontFileName(std::string_view family, int bold, int italic);

// Reads font file `file` whole as the text output finds it: loose in the
// working directory (any letter case), else the archive member of that name.
// 0 when neither is there or it is larger than MAX_DATA_FILE (data/bytes.h).
int ReadFontFile(const char* file, std::vector<uint8_t>* bytes);

// Selects the font file FontFileName(name, bold, italic) and remembers `name`
// as the family (the flags in the state are not changed). Opens the file on
// first use. Returns 1, or 0 after reporting
// "Too many fonts loaded!" (eleventh file) or "can't load font ..." as a
// markup error (AuaError); the current font then stays as it was.
// A file that cannot be opened (missing, not a font, bitmap-only, no Unicode
// map) is reported once, with the file and the reason; later calls try it
// again (it may have been mended) and fail quietly.
int SetFont(std::string_view name, int bold, int italic);

// For a style (bold and/or italic) whose file is missing while the family's
// regular file is there: a text naming the missing file. Null otherwise.
// Static text, overwritten by the next call.
const char* MissingFontStyle(std::string_view family, int bold, int italic);

void SetFontSize(int points);
void Gotoxy(int x, int y);  // pen position relative to the text area; y = baseline
void SetFontColor(int r, int g, int b);

// Draws `text` at the pen with word wrapping: a word (run up to a space, CR or
// LF) that would pass the area's right edge starts a new line first (a word
// wider than the area still runs past the edge on its own line); CR and LF
// start new lines; a single space is drawn after each word and never
// underlined. Leaves the pen after the text. Bytes are Latin-1 codes.
void Write(std::string_view text);

// x := 0; y := y + size + 5.
void NewLine();

// Sum of the advances of the characters of `text` in the current font and
// size, in pixels (renders glyphs not yet cached). 0 when no font is set.
int TextWidth(std::string_view text);

// Draws `text` without wrapping with its baseline starting at absolute buffer
// pixel (x, y), in font table entry `font` whose file name is `fontfile`
// (the cache key), clipped to the buffer. White (all components >= 255) adds
// coverage to the background, any other colour blends by coverage. Underline
// sets the row y + 2 under every character but spaces. Returns the pen x after
// the last character.
int DrawText(uint32_t* buffer, std::string_view text, int x, int y, int size, int underline, int width, int height,
             int r, int g, int b, int font, const char* fontfile);

// Called at the end of every Write with the box the call covered in pen
// coordinates: x from the pen x at the start to the pen x at the end, y from
// y - size to y + 5 (y = the final baseline). The article layout hooks this to
// record link rectangles while a link is open. Null (the default) = none.
using write_box_hook_t = void (*)(int x1, int y1, int x2, int y2);
void SetWriteBoxHook(write_box_hook_t hook);

// Releases every cached glyph; the fonts stay open. For benchmarks that lay
// pages out from a cold cache (the program empties it only at shutdown).
void EmptyGlyphCache();

// Font files that failed to open: each is reported the first time only.
// For work done ahead and given up (a page composed before it was shown):
// FailedFonts before and after it tell which it met, and ForgetFailedFonts
// lets the next attempt report them again.
std::vector<std::string> FailedFonts();
void ForgetFailedFonts(const std::vector<std::string>& files);

// Reports of damaged fonts so far (see above): a screen that sees the count
// grow while it composed leaves what it showed.
int DamagedFontReports();

// Counts of the glyph cache for tests and benchmarks: used slots, used slots
// that hold pixels, the bytes of their pixels, references in the glyph index,
// and references that point at a free slot or that the index would not find
// under its slot's key (always 0 when sound).
struct glyph_cache_stats_t {
    int used = 0;
    int with_pixels = 0;
    int64_t pixel_bytes = 0;
    int references = 0;
    int stale_references = 0;
};
glyph_cache_stats_t GlyphCacheStats();
