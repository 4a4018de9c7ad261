#include "mag/aua_layout.h"
#include "data/archive.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "data/stackheap.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "mag/text.h"

namespace {

// A word waiting in the current line, with the style it was added in.
struct word_t {
    style_t style;
    char text[AUA_WORD_MAX + 1] = {};
    int width = 0;  // pixels in its style, trailing space included
    int glued = 0;
};

// Layout state of the page being laid out.
int align = ALIGN_LEFT;
int line_left = 0;      // x where the line segment starts
int line_right = 0;     // x where it must end: the next picture, or the area width
int justify_right = 0;  // right edge a justified line is stretched to
int word_count = 0;
int page_done = 0;
int link_open = 0;
int cur_link = -1;
word_t line_words[AUA_LINE_WORDS];
box_t boxes[AUA_MAX_BOXES];
link_t links[AUA_MAX_LINKS];
link_t collected[AUA_MAX_LINKS];
int collected_count = 0;
const article_t* layout_article = nullptr;  // the article being laid out
int errors_before = 0;                      // AuaErrorCount() when the page began
layout_outcome_t outcome;

// The text set on the page, one rectangle per line segment, for the check of
// pictures over text (layout_outcome_t::pictures).
struct text_run_t {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
text_run_t runs[AUA_MAX_TEXT_RUNS];
int run_count = 0;
text_run_t segment;  // the segment being written
bool segment_open = false;
int read_offset = -1;  // where the page's reading stands: the tag being carried out

// Positions the markup may ask for lie far inside this; clamping keeps the
// pixel arithmetic of far-off pictures and tabs from overflowing.
constexpr int FAR = 1 << 20;

const uint32_t TRANSPARENT_RGB = 0xFF00FF;

bool SameName(const char* a, const char* b) { return SameNoCase(a, b); }

int AreaWidth() { return text_state.right - text_state.left; }
int AreaHeight() { return text_state.bottom - text_state.top; }

// Strict overlap of [a, b] and [c, d]: an end of one lies strictly inside
// the other (identical intervals do not overlap).
bool Overlap(int a, int b, int c, int d)
{
    auto inside = [](int v, int lo, int hi) { return lo < v && v < hi; };
    return inside(c, a, b) || inside(d, a, b) || inside(a, c, d) || inside(b, c, d);
}

void ClearBoxes()
{
    for (box_t& b : boxes) b = box_t{};
}

void ClearLinks()
{
    for (link_t& l : links) l = link_t{};
}

// The text output calls this after every Write: while a link is being built
// the box it covered becomes one of the link's rectangles.
void WriteBox(int x1, int y1, int x2, int y2)
{
    if (cur_link < 0 || cur_link >= AUA_MAX_LINKS || !links[cur_link].used) return;
    link_t& l = links[cur_link];
    if (l.x1 == -1) {
        l.x1 = x1;
        l.y1 = y1;
        l.x2 = x2;
        l.y2 = y2;
    } else {
        char target[AUA_LINK_TARGET];
        std::memcpy(target, l.target, sizeof target);
        AddLink(x1, y1, x2, y2, target);
    }
}

void WriteWord(const word_t& w, int x)
{
    RestoreStyle(w.style);
    text_state.x = x;
    Write(w.text);
    const text_state_t& ts = text_state;
    const text_run_t covered{x, ts.y - ts.size, ts.x, ts.y + 5};
    if (!segment_open) {
        segment = covered;
        segment_open = true;
    } else {
        segment.x1 = std::min(segment.x1, covered.x1);
        segment.y1 = std::min(segment.y1, covered.y1);
        segment.x2 = std::max(segment.x2, covered.x2);
        segment.y2 = std::max(segment.y2, covered.y2);
    }
}

// The segment just written joins the page's text.
void EndSegment()
{
    if (segment_open && run_count < AUA_MAX_TEXT_RUNS) runs[run_count++] = segment;
    segment_open = false;
}

// Rectangles with an inner point in common ([x1, x2) x [y1, y2)).
bool Intersect(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2)
{
    return ax1 < bx2 && bx1 < ax2 && ay1 < by2 && by1 < ay2;
}

// Justified placement: the last word ends exactly at justify_right, the
// extra space is shared among the gaps in proportion to the width of the
// word or glued run before each gap.
void PlaceJustified(int total)
{
    int n = word_count;
    int last = n >= 2 ? line_words[n - 1].width : 0;
    if (n == 1) {
        WriteWord(line_words[0], line_left);
        return;
    }
    if (total - last <= 0) {
        float pos = float(line_left);
        for (int i = 0; i < n; i++) {
            WriteWord(line_words[i], int(pos));
            pos = float(text_state.x);
        }
        return;
    }
    float factor = float(justify_right - line_left - last) / float(total - last);
    float pos = float(line_left);
    float carry = 0.0f;
    for (int i = 0; i < n - 1; i++) {
        const word_t& w = line_words[i];
        WriteWord(w, int(pos));
        if (w.glued) {
            carry = carry + float(w.width) * (factor - 1.0f);
            pos = pos + float(w.width);
        } else {
            pos = pos + float(w.width) * factor + carry;
            carry = 0.0f;
        }
    }
    WriteWord(line_words[n - 1], justify_right - last);
}

int ClampFar(long long v) { return int(std::clamp<long long>(v, -FAR, FAR)); }

void DrawPicture(const bitmap_t& pic, int x, int y, int transparent)
{
    uint32_t* frame = text_state.buffer;
    int fw = text_state.width, fh = text_state.height;
    if (!frame) return;
    if (!transparent) {
        DrawBMPClipped(frame, fw, fh, x, y, pic.pixels, pic.width, pic.height);
        return;
    }
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min<long long>((long long)x + pic.width, fw);
    int y1 = std::min<long long>((long long)y + pic.height, fh);
    for (int row = y0; row < y1; row++) {
        const uint32_t* src = pic.pixels + size_t(row - y) * size_t(pic.width) + size_t(x0 - x);
        uint32_t* dst = frame + size_t(row) * size_t(fw) + size_t(x0);
        for (int col = x0; col < x1; col++, src++, dst++)
            if ((*src & 0xFFFFFF) != TRANSPARENT_RGB) *dst = *src;
    }
}

bool HasBmpExtension(const char* file)
{
    const char* dot = std::strrchr(file, '.');
    return dot && SameName(dot + 1, "bmp");
}

}  // namespace

void SaveStyle(style_t* s)
{
    const text_state_t& ts = text_state;
    s->align = align;
    std::memcpy(s->family, ts.family, sizeof s->family);
    std::memcpy(s->font_file, ts.fontfile, sizeof s->font_file);
    s->family[sizeof s->family - 1] = 0;
    s->font_file[sizeof s->font_file - 1] = 0;
    s->x = ts.x;
    s->y = ts.y;
    s->size = ts.size;
    s->r = ts.r;
    s->g = ts.g;
    s->b = ts.b;
    s->bold = ts.bold;
    s->italic = ts.italic;
    s->underline = ts.underline;
    s->cur_link = cur_link;
}

void RestoreStyle(const style_t& s)
{
    text_state_t& ts = text_state;
    if (!SameName(s.font_file, ts.fontfile)) SetFont(s.family, s.bold, s.italic);
    align = s.align;
    ts.x = s.x;
    ts.y = s.y;
    ts.size = s.size;
    ts.r = s.r;
    ts.g = s.g;
    ts.b = s.b;
    ts.bold = s.bold;
    ts.italic = s.italic;
    ts.underline = s.underline;
    cur_link = s.cur_link;
}

int LineLimitRight(int x)
{
    const text_state_t& ts = text_state;
    int band_top = ts.y - ts.size - 5, band_bottom = ts.y;
    int limit = AreaWidth();
    bool found = false;
    for (const box_t& b : boxes) {
        if (!b.used || !(x < b.x1) || !Overlap(band_top, band_bottom, b.y1, b.y2)) continue;
        if (!found || b.x1 < limit) limit = b.x1;
        found = true;
    }
    return limit;
}

int LineLimitLeft(int x)
{
    const text_state_t& ts = text_state;
    int band_top = ts.y - ts.size - 5, band_bottom = ts.y;
    int limit = AreaWidth();
    bool found = false;
    for (const box_t& b : boxes) {
        if (!b.used || !(x < b.x2) || !Overlap(band_top, band_bottom, b.y1, b.y2)) continue;
        if (!found || b.x2 < limit) limit = b.x2;
        found = true;
    }
    // Boxes that overlap each other: the edge of one may lie inside another.
    for (bool moved = found; moved;) {
        moved = false;
        for (const box_t& b : boxes)
            if (b.used && b.x1 < limit && limit < b.x2 && Overlap(band_top, band_bottom, b.y1, b.y2)) {
                limit = b.x2;
                moved = true;
            }
    }
    return limit;
}

void AddWord(std::string_view word, int glued)
{
    if (word_count == AUA_LINE_WORDS) {
        AuaError("too many words in line!");
        return;
    }
    if (word.empty()) return;
    if (word.size() > size_t(AUA_WORD_MAX)) {
        AuaError("word too long!");
        return;
    }
    word_t& w = line_words[word_count];
    SaveStyle(&w.style);
    std::memcpy(w.text, word.data(), word.size());
    w.text[word.size()] = 0;
    w.width = TextWidth(word);
    w.glued = glued;
    text_state.x += w.width;
    word_count++;
    outcome.deepest_y = std::max(outcome.deepest_y, text_state.y);
}

void FlushLine()
{
    if (word_count == 0) return;
    style_t saved;
    SaveStyle(&saved);

    // The trailing space of the last word takes no room at the line's end.
    while (word_count > 0) {
        word_t& last = line_words[word_count - 1];
        size_t n = std::strlen(last.text);
        while (n > 0 && last.text[n - 1] == ' ') n--;
        last.text[n] = 0;
        if (n > 0) {
            RestoreStyle(last.style);
            last.width = TextWidth(last.text);
            break;
        }
        word_count--;
    }
    if (word_count == 0) {
        RestoreStyle(saved);
        return;
    }

    int total = 0;
    for (int i = 0; i < word_count; i++) total += line_words[i].width;

    int line_align = saved.align;
    if (line_align == ALIGN_JUSTIFY) {
        PlaceJustified(total);
    } else {
        float pos = float(line_left);
        if (line_align == ALIGN_RIGHT) pos = float(line_right - total);
        if (line_align == ALIGN_CENTER) pos = float(line_left + (line_right - line_left - total) / 2);
        for (int i = 0; i < word_count; i++) {
            WriteWord(line_words[i], int(pos));
            pos = float(text_state.x);
        }
    }
    word_count = 0;
    EndSegment();
    RestoreStyle(saved);
}

void Tab(int step)
{
    text_state_t& ts = text_state;
    line_right = justify_right = ts.x;
    FlushLine();
    if (step > 0) ts.x = ClampFar(((long long)ts.x / step + 1) * step);
    line_right = justify_right = LineLimitRight(ts.x);
    line_left = ts.x;
}

void LineBreak()
{
    text_state_t& ts = text_state;
    justify_right = ts.x;
    FlushLine();
    NewLine();
    line_right = justify_right = LineLimitRight(ts.x);
    line_left = ts.x;
}

void SetAlign(int new_align)
{
    text_state_t& ts = text_state;
    justify_right = ts.x;
    FlushLine();
    align = new_align;
    line_right = justify_right = LineLimitRight(ts.x);
    line_left = ts.x;
}

void EndPage()
{
    // The last possible page takes the rest of the article: a "newpage" there
    // would start a page that does not exist.
    if (layout_article && layout_article->page >= AUA_MAX_PAGES - 1) return;
    page_done = 1;
    outcome.by_newpage = 1;
}

int AddBox(int x1, int y1, int x2, int y2)
{
    for (int i = 0; i < AUA_MAX_BOXES; i++) {
        if (boxes[i].used) continue;
        boxes[i] = box_t{1, x1, y1, x2, y2};
        return i;
    }
    AuaError("too many boxes (images)!");
    return -1;
}

int AddLink(int x1, int y1, int x2, int y2, const char* target)
{
    int slot = -1;
    for (int i = 0; i < AUA_MAX_LINKS && slot < 0; i++)
        if (!links[i].used) slot = i;
    if (slot < 0) {
        AuaError("too many links on page!");
        return -1;
    }
    size_t n = std::strlen(target);
    if (n >= size_t(AUA_LINK_TARGET)) {
        AuaError("link-string too long!");
        return -1;
    }
    link_t& l = links[slot];
    l.used = 1;
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    std::memcpy(l.target, target, n + 1);
    return slot;
}

void BeginLink(const char* target)
{
    if (link_open) {
        AuaError("Unfinished link!");
        cur_link = -1;
        return;
    }
    link_open = 1;
    cur_link = AddLink(-1, -1, -1, -1, target);
}

void EndLink()
{
    if (!link_open)
        AuaError("</link> without <link>!");
    else
        link_open = 0;
    cur_link = -1;
}

void PlaceImage(const char* file, int x, int y, int transparent, int inline_image)
{
    x = ClampFar(x);
    y = ClampFar(y);
    // The name says BMP or JPEG; a file whose first bytes say otherwise loads
    // as what it is.
    constexpr picture_limit_t limit{AUA_PICTURE_MAX_WIDTH, AUA_PICTURE_MAX_HEIGHT, false, "an article's picture"};
    bitmap_t pic = LoadPicture(file, HasBmpExtension(file) ? IMAGE_BMP : IMAGE_JPEG, limit);
    if (!pic.pixels) {
        char msg[AUA_TAG_WORD + 200];
        const char* why = ImageProblem();
        if (!std::strcmp(why, "not found") || !*why)
            std::snprintf(msg, sizeof msg, "Image: file '%s' not found!", file);
        else
            std::snprintf(msg, sizeof msg, "Image: cannot read '%s': %s", file, why);
        AuaError(msg);
        return;
    }
    const text_state_t& ts = text_state;
    int w = pic.width, h = pic.height;
    // A picture at the pen goes below the pictures it would overlap: set one
    // after another, they stack instead of covering each other.
    for (bool moved = inline_image != 0; moved;) {
        moved = false;
        for (const box_t& b : boxes)
            if (b.used && Intersect(x - 5, y - 5, x + w + 5, y + h + 5, b.x1, b.y1, b.x2, b.y2)) {
                y = ClampFar((long long)b.y2 + 5);
                moved = true;
            }
    }
    DrawPicture(pic, ClampFar((long long)ts.left + x), ClampFar((long long)ts.top + y), transparent);
    if (outcome.picture_count < AUA_MAX_BOXES) {
        placed_picture_t& placed = outcome.pictures[outcome.picture_count++];
        placed = placed_picture_t{x, y, w, h, read_offset, transparent, inline_image, 0};
    }
    outcome.deepest_picture = std::max(outcome.deepest_picture, ClampFar((long long)y + h));
    AddBox(std::max(x - 5, 1), std::max(y - 5, 1), std::min(x + w + 5, AreaWidth() - 1),
           std::min(y + h + 5, AreaHeight() - 1));
    if (cur_link >= 0 && cur_link < AUA_MAX_LINKS && links[cur_link].used) {
        char target[AUA_LINK_TARGET];
        std::memcpy(target, links[cur_link].target, sizeof target);
        AddLink(x, y, x + w, y + h, target);
    }
    StackheapFree(pic.pixels);
    if (inline_image) {
        line_right = justify_right = LineLimitRight(ts.x);
        FlushLine();
    }
}

namespace {

// Forgets the page before: no words waiting, no pictures, no links, none open.
void ResetPage()
{
    text_state_t& ts = text_state;
    word_count = 0;
    ts.bold = ts.italic = ts.underline = 0;
    cur_link = -1;
    link_open = 0;  // a link left open on the previous page does not carry over
    page_done = 0;
    ClearBoxes();
    ClearLinks();
    collected_count = 0;
    outcome = layout_outcome_t{};
    run_count = 0;
    segment_open = false;
}

// Which pictures lie over text of the page.
void MarkCoveredText()
{
    for (int i = 0; i < outcome.picture_count; i++) {
        placed_picture_t& p = outcome.pictures[i];
        for (int k = 0; k < run_count && !p.covers_text; k++) {
            const text_run_t& r = runs[k];
            if (Intersect(p.x, p.y, p.x + p.width, p.y + p.height, r.x1, r.y1, r.x2, r.y2)) p.covers_text = 1;
        }
    }
}

// Targets the frame and the article's text area, takes the page's starting
// style (when the page before has left one) and puts the pen at the top.
void StartPage(uint32_t* frame, int width, int height, const article_t& a)
{
    text_state_t& ts = text_state;
    InitFont(frame, width, height);
    ts.left = a.left;
    ts.top = a.top;
    ts.right = a.right;
    ts.bottom = a.bottom;
    align = ALIGN_LEFT;
    if (a.page_style_valid[a.page]) RestoreStyle(a.page_style[a.page]);
    Gotoxy(0, 0);
    line_right = justify_right = LineLimitRight(0);
    line_left = 0;
}

// An error since the page began stops it.
bool Failed() { return AuaErrorCount() != errors_before; }

// Adds one word, ending line segments until it fits: beside the picture that
// ended the segment, or on a new line.
void SetWord(std::string_view word, int glued)
{
    text_state_t& ts = text_state;
    while (!Failed()) {
        int w = TextWidth(word);
        if (ts.x + w < line_right) {
            AddWord(word, glued);
            if (ts.y > ts.bottom) page_done = outcome.overflow = 1;
            return;
        }
        if (word_count == 0 && ts.x == 0 && line_right == AreaWidth()) {
            AuaError("Word too long!");
            return;
        }
        FlushLine();
        ts.x = LineLimitLeft(ts.x + w);
        int e;
        if (line_right + ts.left < ts.right) {
            e = ts.x + w;  // the segment ended at a picture: go on beside it
        } else {
            NewLine();
            e = ts.x;
        }
        line_right = justify_right = LineLimitRight(e);
        line_left = ts.x;
    }
}

// Reads the article's text from `pos` on, tags and words, until the page is
// done or full or an error stops it. Returns where it stopped.
int ReadPage(const article_t& a, int pos)
{
    std::string_view text((const char*)a.text, size_t(a.length));
    aua_word_t word;
    while (pos < a.length && !page_done && !Failed()) {
        AuaSetErrorOffset(pos);
        read_offset = pos;
        if (text[size_t(pos)] == '<') {
            pos += ParseTag(text.substr(size_t(pos) + 1)) + 2;
            continue;
        }
        pos = CollectWord(text, pos, &word);
        // A word longer than the stored text keeps 128 characters, enough
        // for AddWord to refuse it.
        SetWord(std::string_view(word.text, std::min<size_t>(size_t(word.length), sizeof word.text - 1)), word.glued);
    }
    AuaSetErrorOffset(-1);
    return pos;
}

// The page ended without an error: the last line is set, and the next page
// starts in the state this one leaves (kept the first time only).
void FinishPage(article_t* a)
{
    FlushLine();
    int next = a->page + 1;
    if (next < a->page_count && !a->page_style_valid[next]) {
        SaveStyle(&a->page_style[next]);
        a->page_style[next].cur_link = -1;  // the link table starts empty there
        a->page_style_valid[next] = 1;
    }
}

// Hands the page's links over in frame coordinates.
void CollectPageLinks()
{
    const text_state_t& ts = text_state;
    for (const link_t& l : links) {
        if (!l.used) continue;
        link_t& c = collected[collected_count++];
        c = l;
        c.x1 += ts.left;
        c.x2 += ts.left;
        c.y1 += ts.top;
        c.y2 += ts.top;
    }
}

}  // namespace

void LayoutPage(uint32_t* frame, int width, int height, article_t* a)
{
    ResetPage();
    if (a->page_count <= 0 || !a->text) return;
    a->page = std::clamp(a->page, 0, a->page_count - 1);
    AuaSetErrorArticle(a);
    StartPage(frame, width, height, *a);

    layout_article = a;
    SetWriteBoxHook(WriteBox);
    errors_before = AuaErrorCount();
    outcome.stop_offset = ReadPage(*a, a->page_start[a->page]);
    outcome.link_open = link_open;
    outcome.errors = AuaErrorCount() - errors_before;
    if (!Failed()) FinishPage(a);
    MarkCoveredText();
    SetWriteBoxHook(nullptr);
    layout_article = nullptr;
    AuaSetErrorArticle(nullptr);

    CollectPageLinks();
    ClearBoxes();
    cur_link = -1;
}

const layout_outcome_t& LastLayoutOutcome() { return outcome; }

const link_t* CollectLinks(int* count)
{
    *count = collected_count;
    return collected;
}
