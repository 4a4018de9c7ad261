// The menu screen and the fixed furniture of the magazine's screens: the
// background, help strips, top bar texts, the clock and the article list.
// Every frame is _W x _H pixels (app/shell.h), pitch _W; positions are
// absolute frame pixels. Text errors are recorded (mag/aua_markup.h); the
// menu loop shows them.
#pragma once
#include <cstdint>
#include <string_view>

inline constexpr const char* CLOCK_FONT_FILE = "_clkfont.bmp";

// Cuts the ten clock digits from "_clkfont.bmp" (digit width = image width /
// 10). Returns 1, or 0 when the image cannot be loaded or cut.
int LoadClockFont();
// Releases the clock digits (shutdown).
void FreeClockFont();

// After the configuration is loaded: counts the topic lines and measures the
// widest title (verdana, regular, size 10). Needs the text engine.
void InitMenu();

// Runs the menu screen until Esc, force_exit or force_outro. Enter opens the
// article viewer on the selected topic; F1 switches the music.
void MenuLoop();

// One whole menu frame as MenuLoop draws it: background, box with the bar
// on `selected`, clock at (611, 427).
void DrawMenuScreen(uint32_t* frame, int selected);

// The menu background: `full` at (0, 0), `help1` at (0, 400).
void DrawMenuBackground(uint32_t* frame);
// The tinted topic box with one line per topic and the bar on topic
// `selected` (0-based; no bar when there are no topics).
void DrawMenu(uint32_t* frame, int selected);
// The local time as hhmm from the clock digits, top-left corner at (x, y).
void DrawClock(uint32_t* frame, int x, int y);

// The article screen's background: `full`, `help2` at (0, 400), `topbar` at
// (0, 0), and the page area rows 20..419 darkened.
void DrawArticleBackground(uint32_t* frame);
// "page/count" at (580, 13), verdana size 10 white; `page` counts from 1.
void DrawPageCounter(uint32_t* frame, int page, int count);
// The previous, current (bold) and next articles of group `group` on
// baselines 440, 455, 470, and the current one's title in the top bar.
// `current` counts from 0.
void DrawArticleList(uint32_t* frame, int current, std::string_view group);

// The menu's measurements from InitMenu (for tools and tests).
int MenuTopicCount();
int MenuTopicWidth();

// Moves a menu selection by one key (VK_UP / VK_DOWN; others leave it),
// kept within 0 .. topic count - 1 (0 without topics).
int MenuMoveSelection(int selected, int key);
