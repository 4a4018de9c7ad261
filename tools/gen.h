// Generators of the sample issue's assets (vusk-tool gen ...). Each writes
// one file and returns 1, or 0 after printing the reason to standard error.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// The sample issue's music: an original four-channel XM module.
int GenMusic(const char* out_path);

// The XM module as bytes (what GenMusic writes).
std::vector<uint8_t> ComposeModule();

// The three effects: "article", "page" or "back", as an 8-bit mono WAV with
// the canonical 44-byte header.
int GenSfx(std::string_view which, const char* out_path);

// An article source (UTF-8, LF or CR LF line ends) converted to what the
// magazine reads: Latin-1 with CR LF line ends. Characters outside Latin-1
// are an error naming the line.
int GenText(const char* in_path, const char* out_path);

// Converts UTF-8 text to Latin-1 with CR LF line ends. Returns false and sets
// bad_line (1-based) for a character outside Latin-1 or malformed UTF-8.
bool ConvertArticleText(std::string_view utf8, std::vector<uint8_t>& out, int& bad_line);

// Writes bytes to a file; false (after a message) when it cannot.
bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes);

// Every picture of the sample issue (shared screens, clock digits, article
// pictures) into out_dir.
int GenImages(const char* out_dir);
