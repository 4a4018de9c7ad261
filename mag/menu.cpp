/*
 * Measures the configured topics, draws the menu and the furniture around articles into a caller's
 * frame, and runs the menu's key loop. The configuration table has to be filled before InitMenu,
 * whose measurements then fix the box size in DrawMenu and the range in MenuMoveSelection. A
 * selection counts topic lines from 0, and FindTopic turns it into a table index when a topic is
 * composed or opened. The clock's digits are loaded separately, and without them the menu is drawn
 * with no clock.
 */
#include "mag/menu.h"

#include <cstdio>
#include <cstring>

#include "data/stackheap.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "mag/config.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

constexpr int DIGITS = 10;
constexpr int LINE_HEIGHT = 14;  // pixels per menu line
constexpr int BOX_MARGIN = 20;   // box edge to the widest title and to the list
constexpr int HELP_Y = 400;      // top of the help strips
constexpr int CLOCK_X = 611, CLOCK_Y = 427;
constexpr int MENU_SIZE = 10;  // points, for every text of the furniture
constexpr const char* MENU_FONT = "verdana";

// Either all ten digits are present or none, because a failed load releases those already cut. All
// share one width and height.
struct clock_font_t {
    uint32_t* digit[DIGITS] = {};
    int width = 0, height = 0;
};
clock_font_t clock_font;

// Set together by InitMenu; a change to the table's topic lines leaves them stale until it runs
// again.
int topic_count = 0;
int topic_width = 0;
int list_height = 0;

// Both words must end together, so "TOPIC" matches while "top" and "topics" do not.
bool IsTopic(const cfg_line_t& line)
{
    const char* w = line.word1;
    const char* t = "topic";
    for (; *w && *t; w++, t++) {
        char c = (*w >= 'A' && *w <= 'Z') ? char(*w - 'A' + 'a') : *w;
        if (c != *t) return false;
    }
    return *w == 0 && *t == 0;
}

// Comparing the lengths first keeps the index inside `a` and lets `b` be a view without a
// terminating zero.
bool SameWord(const char* a, std::string_view b)
{
    if (std::strlen(a) != b.size()) return false;
    for (size_t i = 0; i < b.size(); i++) {
        char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The furniture's font: verdana, size 10, white, on the whole frame.
void FurnitureFont(uint32_t* frame, int bold)
{
    InitFont(frame, _W, _H);
    SetFont(MENU_FONT, bold, 0);
    SetFontSize(MENU_SIZE);
    SetFontColor(255, 255, 255);
}

void WriteAt(int x, int y, const char* text)
{
    Gotoxy(x, y);
    Write(text);
}

}  // namespace

int LoadClockFont()
{
    // A repeated load starts by releasing the old digits, so a failure leaves no clock rather than
    // the previous one.
    FreeClockFont();
    int32_t w = 0, h = 0;
    // Ten digits side by side, drawn on the screen: no larger than it.
    constexpr picture_limit_t limit{_W, _H, false, "the clock's digits"};
    uint32_t* source = LoadBMP32(CLOCK_FONT_FILE, &w, &h, limit);
    if (!source) return 0;
    // The division drops a remainder: a picture 163 pixels wide gives digits of 16, and its last 3
    // columns go unused. A width below 10 gives 0 and is refused.
    int dw = w / DIGITS;
    if (dw <= 0 || h <= 0) {
        StackheapFree(source);
        return 0;
    }
    for (int i = 0; i < DIGITS; i++) {
        auto* d = static_cast<uint32_t*>(StackheapAlloc(size_t(dw) * size_t(h) * 4));
        if (!d) {
            StackheapFree(source);
            FreeClockFont();
            return 0;
        }
        // Row y of digit i starts at y * w + i * dw in the source. With w = 160 and dw = 16, row 2
        // of digit 3 starts at pixel 368.
        for (int y = 0; y < h; y++)
            std::memcpy(d + size_t(y) * dw, source + size_t(y) * w + size_t(i) * dw, size_t(dw) * 4);
        // Stored at once, so that FreeClockFont finds it if a later allocation fails.
        clock_font.digit[i] = d;
    }
    clock_font.width = dw;
    clock_font.height = h;
    StackheapFree(source);
    return 1;
}

void FreeClockFont()
{
    for (uint32_t*& d : clock_font.digit) {
        StackheapFree(d);
        // Clearing the pointer keeps a second call from releasing the digit twice and makes
        // DrawClock skip drawing.
        d = nullptr;
    }
    clock_font.width = clock_font.height = 0;
}

void InitMenu()
{
    // Font, weight and size must match what FurnitureFont sets, or the measured widths would not
    // fit the titles DrawMenu writes.
    InitFont(nullptr, _W, _H);  // measuring only
    SetFont(MENU_FONT, 0, 0);
    SetFontSize(MENU_SIZE);
    SetFontColor(255, 255, 255);
    topic_count = 0;
    topic_width = 0;
    for (int i = 0; i < cfg_count; i++) {
        if (!IsTopic(cfg_lines[i])) continue;
        topic_count++;
        int w = TextWidth(cfg_lines[i].text);
        if (w > topic_width) topic_width = w;
    }
    list_height = topic_count * LINE_HEIGHT;
}

int MenuTopicCount() { return topic_count; }
int MenuTopicWidth() { return topic_width; }

// Stops at both ends without wrapping. With no topics the upper bound is -1, so selection 0 stays
// put.
int MenuMoveSelection(int selected, int key)
{
    if (key == VK_UP && selected > 0) return selected - 1;
    if (key == VK_DOWN && selected < topic_count - 1) return selected + 1;
    return selected;
}

void DrawMenuScreen(uint32_t* frame, int selected)
{
    DrawMenuBackground(frame);
    DrawMenu(frame, selected);
    DrawClock(frame, CLOCK_X, CLOCK_Y);
}

void DrawMenuBackground(uint32_t* frame)
{
    DrawBMP(frame, _W, _H, 0, 0, full);
    DrawBMP(frame, _W, _H, 0, HELP_Y, help1);
}

void DrawMenu(uint32_t* frame, int selected)
{
    // Five topics give a list height of 70, so the box reaches 55 pixels above and below the
    // frame's middle.
    int l = _W / 2 - topic_width / 2 - BOX_MARGIN, r = _W / 2 + topic_width / 2 + BOX_MARGIN;
    int t = _H / 2 - list_height / 2 - BOX_MARGIN, b = _H / 2 + list_height / 2 + BOX_MARGIN;
    MixArea(frame, _W, _H, l, t, r, b, 20, 40, 60);
    BrightArea(frame, _W, _H, l - 2, t - 2, r, t, 20, 30, 30);
    BrightArea(frame, _W, _H, l - 2, t, l, b, 30, 40, 50);
    DarkArea(frame, _W, _H, r, t - 2, r + 2, b, 20, 20, 30);
    DarkArea(frame, _W, _H, l - 2, b, r + 2, b + 2, 30, 30, 40);

    FurnitureFont(frame, 0);
    int i = 0;
    for (int n = 0; n < cfg_count; n++) {
        if (!IsTopic(cfg_lines[n])) continue;
        const char* title = cfg_lines[n].text;
        // The text's y is t + 30 + 14 * i, 10 pixels below the top of the row's highlight. The
        // highlight is applied after the title and so brightens its pixels too.
        WriteAt(_W / 2 - TextWidth(title) / 2, _H / 2 - list_height / 2 + LINE_HEIGHT * i + 10, title);
        if (i == selected)
            BrightArea(frame, _W, _H, l, t + 20 + LINE_HEIGHT * i, r, t + 34 + LINE_HEIGHT * i, 60, 70, 80);
        i++;
    }
}

void DrawClock(uint32_t* frame, int x, int y)
{
    if (!clock_font.digit[0]) return;
    int hour = 0, minute = 0, second = 0;
    PlatformLocalTime(&hour, &minute, &second);
    const int dw = clock_font.width;
    const int digits[4] = {hour / 10, hour % 10, minute / 10, minute % 10};
    // One pixel separates the digits of a pair and two separate hours from minutes: with dw = 16
    // the offsets are 0, 17, 35 and 52.
    const int xs[4] = {x, x + dw + 1, x + 2 * dw + 3, x + 3 * dw + 4};
    for (int i = 0; i < 4; i++) {
        int d = digits[i];
        if (d < 0 || d >= DIGITS) continue;
        DrawBMPClipped(frame, _W, _H, xs[i], y, clock_font.digit[d], dw, clock_font.height);
    }
}

void DrawArticleBackground(uint32_t* frame)
{
    DrawBMP(frame, _W, _H, 0, 0, full);
    DrawBMP(frame, _W, _H, 0, HELP_Y, help2);
    DrawBMP(frame, _W, _H, 0, 0, topbar);
    DarkArea(frame, 640, 480, 0, 20, 640, 420, 30, 30, 30);
}

void DrawPageCounter(uint32_t* frame, int page, int count)
{
    char text[32];
    std::snprintf(text, sizeof text, "%i/%i", page, count);
    FurnitureFont(frame, 0);
    WriteAt(580, 13, text);
}

// `current` counts the group's own lines from 0, not table lines. Its neighbours are drawn 15
// pixels above and below it; at either end of the group that row stays empty.
void DrawArticleList(uint32_t* frame, int current, std::string_view group)
{
    FurnitureFont(frame, 0);
    int i = 0;
    for (int n = 0; n < cfg_count; n++) {
        if (!SameWord(cfg_lines[n].word1, group)) continue;
        if (i >= current - 1 && i <= current + 1) {
            char left[CFG_FIELD], right[CFG_FIELD];
            SplitTitle(cfg_lines[n].text, left, right);
            int y = 455 + 15 * (i - current);
            // Set before TextWidth, since bold changes the width that right-aligns the second part
            // at x 470.
            SetFont(MENU_FONT, i == current, 0);
            WriteAt(180, y, left);
            WriteAt(470 - TextWidth(right), y, right);
            if (i == current) {
                SetFont(MENU_FONT, 0, 0);
                WriteAt(60, 13, left);
                WriteAt(370 - TextWidth(right), 13, right);
            }
        }
        i++;
    }
}

void MenuLoop()
{
    int selected = 0;
    bool left = false;
    // What the frame on screen shows: the selection and the clock's minute
    // (-1: the screen shows something else). A standing menu draws and
    // presents nothing; the message pump paces the loop.
    int shown_selected = -1, shown_minute = -1;
    while (!force_exit && !force_outro && !left) {
        int hour = 0, minute = 0, second = 0;
        PlatformLocalTime(&hour, &minute, &second);
        // 09:05 becomes minute 545; real times are never negative, so -1 always forces a redraw.
        if (selected != shown_selected || hour * 60 + minute != shown_minute) {
            DrawMenuScreen(screenbuf, selected);
            ShowTextErrors();
            PresentFrame(screenbuf, _W * _H);
            shown_selected = selected;
            shown_minute = hour * 60 + minute;
        }
        PumpMessages();
        int key = lastkey;
        // The topic count is tested first because FindTopic would otherwise report its error on
        // every idle pass.
        if (key == 0) {
            // While the reader chooses: the topic's first page, for Enter.
            if (topic_count > 0) ComposeTopicAhead(pagebuf, FindTopic(selected));
            continue;
        }
        switch (key) {
        case VK_RETURN: {
            // Cleared before the viewer starts, so that this Enter is not still pending while
            // ViewArticle runs.
            lastkey = 0;
            int line = FindTopic(selected);
            // Without topics FindTopic has reported the error; line 0 is no
            // topic, so the viewer is not opened on it.
            if (topic_count > 0) {
                ViewArticle(line);
                shown_selected = -1;  // the viewer's pages are on screen now
            }
            break;
        }
        case VK_ESCAPE:
            left = true;
            break;
        case VK_UP:
        case VK_DOWN:
            selected = MenuMoveSelection(selected, key);
            break;
        case VK_F1:
            if (module_playing)
                StopMusic();
            else
                StartMusic();
            break;
        default:
            break;
        }
        // Each key acts once, and neither Escape nor a key left over from the viewer is carried
        // into what follows.
        lastkey = 0;
    }
}
