// Generators of the sample issue's assets (vusk-tool gen ...). Each writes
// one file and returns 1, or 0 after printing the reason to standard error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The sample issue's music: an original four-channel XM module; `short_tune`:
// the short one a new issue starts with (about half a minute).
int GenMusic(const char* out_path, bool short_tune = false);

// The XM module as bytes (what GenMusic writes).
std::vector<uint8_t> ComposeModule(bool short_tune = false);

// The three effects: "article", "page" or "back", as an 8-bit mono WAV with
// the canonical 44-byte header.
int GenSfx(std::string_view which, const char* out_path);

// Whether GenSfx makes `which`.
bool IsSfxKind(std::string_view which);

// An article source (UTF-8, LF or CR LF line ends) converted to what the
// magazine reads: Latin-1 with CR LF line ends. Characters outside Latin-1
// are an error naming the line.
int GenText(const char* in_path, const char* out_path);

// Converts UTF-8 text to Latin-1 with CR LF line ends. Returns false and sets
// bad_line (1-based) for a character outside Latin-1 or malformed UTF-8.
bool ConvertArticleText(std::string_view utf8, std::vector<uint8_t>& out, int& bad_line);

// Writes bytes to a file; false (after a message) when it cannot.
bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes);

// What the menu's help strip says, and what GenImages makes.
struct images_opts_t {
    std::string title = "the sample issue";
    std::string date = "December 2026";
    bool shared_only = false;  // only the shared screens and the clock digits
};

// The shared screens (background, help strips, top bar), the clock digits and
// (unless shared_only) the sample issue's article pictures into out_dir. The
// fonts must lie in the working directory.
int GenImages(const char* out_dir, const images_opts_t& opts = {});

// Title and date as the menu's help strip sets them, one above the other in
// `room` pixels between the logo and the keys at the right: at 8 points, or
// smaller, and cut with "..." when even 6 points are too wide. Needs the
// text engine and the fonts.
struct strip_text_t {
    int size = 8;             // points of both lines
    std::string title, date;  // as set
};
strip_text_t FitStripText(const std::string& title, const std::string& date, int room);

// The fonts an issue uses, copied from $VUSK_FONT_DIR (default
// /usr/share/fonts/truetype/dejavu) under the names the magazine asks for.
int GenFonts(const char* out_dir);

// The font files GenFonts writes, with the system file each comes from.
struct font_source_t {
    const char* name;
    const char* source;
};
extern const font_source_t kIssueFonts[12];
