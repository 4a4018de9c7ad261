// The magazine configuration: "vusk.cfg" read once at start-up into a fixed
// table of lines, and the lookups the menu, the viewer and the sound start use.
// Every comparison of words ignores letter case for A-Z only.
#pragma once
#include <span>
#include <string_view>

inline constexpr int CFG_MAX_LINES = 64;  // lines kept; later lines are ignored
inline constexpr int CFG_FIELD = 64;      // bytes per field: 63 characters + zero

// One line of the file. Longer words and texts are cut to 63 characters.
struct cfg_line_t {
    char word1[CFG_FIELD];  // first word
    char word2[CFG_FIELD];  // second word
    char text[CFG_FIELD];   // rest of the line, leading blanks removed, no line break
    int line;               // the file's line the first word is on, from 1
};

// The table in file order, filled by LoadConfig and not changed afterwards.
extern cfg_line_t cfg_lines[CFG_MAX_LINES];
extern int cfg_count;  // lines in use, 0..CFG_MAX_LINES

// Taken from the table by ParseConfig; empty when the file has no such line.
// music_file (sound/sound.h): "!music main <file>", the music module.
extern char sound_article[64];  // "!sound article <file>": WAV, article switch
extern char sound_page[64];     // "!sound page <file>": WAV, page turn
extern char sound_back[64];     // "!sound back <file>": WAV, leaving an article

// Reads "vusk.cfg" through the archive into the table, then ParseConfig.
// Returns 1 when the file was read, 0 when it cannot be opened.
int LoadConfig();

// The same as LoadConfig, but reads the file's bytes from `contents`
// (for tools and tests). Always returns 1.
int LoadConfigText(std::string_view contents);

// Fills music_file and the three sound names from the table with Get_Var.
void ParseConfig();

// Copies the text of the first line with these two words into `out`, cut to
// fit and zero-terminated; `out` becomes empty when no line matches.
void Get_Var(std::span<char> out, std::string_view word1, std::string_view word2);

// Table index of the n-th (from 0) line whose word1 is "topic". None: reports
// "menu-index not found!" with "vusk.cfg: no 'topic' line declares a menu
// entry" (VuskExceptionWith) and returns 0.
int FindTopic(int n);

// Number of lines whose word1 equals `word`.
int CountEntries(std::string_view word);

// Table index of the n-th (from 0) line whose word1 equals `word`. None:
// reports "Topic index not found!" with the configuration line of the topic
// `word` ("vusk.cfg, line 5: the topic 'news' has ...") through
// VuskExceptionWith and returns 0.
int FindEntry(int n, std::string_view word);

// Splits a list text at its first "~": `left` gets the part before, `right`
// the part after; without "~" left gets it all and right is empty. Both are
// cut to fit and zero-terminated.
void SplitTitle(std::string_view text, std::span<char> left, std::span<char> right);
