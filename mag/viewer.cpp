#include "mag/viewer.h"
#include "data/archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/pixel.h"
#include "gfx/xfade.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/file_problem.h"
#include "shell/shell.h"
#include "sound/sound.h"

int lastlink = -1;

namespace {

// The page area that cross-fades: rows 20 .. 419, between the top bar and
// the help strip; the furniture outside it changes at once.
constexpr int FADE_TOP = 20;
constexpr int FADE_PIXELS = _W * (_H - 80);
constexpr int FRAME_PIXELS = _W * _H;

// Link highlight tint.
constexpr int HOVER_R = 40, HOVER_G = 50, HOVER_B = 70;

bool SameTarget(const char* a, const char* b) { return SameNoCase(a, b); }

void CopyFrame(uint32_t* dst, const uint32_t* src) { std::memcpy(dst, src, sizeof(uint32_t) * FRAME_PIXELS); }

// Blends the new page in over the one on screen, timed by ticks; a key
// ends it at once (and is handled by the caller's loop).
void CrossFadeIn()
{
    CopyFrame(fadebuf, pagebuf);
    const int32_t t0 = ticks.load();
    int level = 0;
    uint32_t* fade_area = fadebuf + FADE_TOP * _W;
    const uint32_t* page_area = pagebuf + FADE_TOP * _W;
    const uint32_t* old_area = screenbuf + FADE_TOP * _W;
    do {
        std::memcpy(fade_area, page_area, sizeof(uint32_t) * FADE_PIXELS);
        CrossFade(fade_area, old_area, level, FADE_PIXELS);
        PresentFrame(fadebuf, FRAME_PIXELS);
        level = FadeLevel(ticks.load() - t0);
        PumpMessages();
    } while (lastkey == 0 && level < 256 && !force_exit);
    // The page stands in screenbuf (and fadebuf, clean for the hover): a
    // window's repaint shows that, while pagebuf receives the page ahead.
    CopyFrame(screenbuf, pagebuf);
    PresentFrame(screenbuf, FRAME_PIXELS);
    CopyFrame(fadebuf, pagebuf);
}

// The page the reader is likely to want next (Right's, or on an article's
// last page Down's), composed while the reader reads the one on screen, so
// that the key is followed by the fade alone. What its composition recorded
// is kept with it and recorded again when it is shown, as its composition's;
// given up, it leaves no trace: its errors are dropped, and the font files it
// found missing are forgotten, so that composing the page reports them again.
struct page_ahead_t {
    bool ready = false;
    uint32_t* frame = nullptr;    // composed into
    char group[CFG_FIELD] = {};   // its topic's group key
    int article = -1, page = -1;  // its place in the topic
    bool opened = false;          // the next article, opened into ahead_article
    int hour = -1, minute = -1;   // the clock it shows
    int link_count = 0;
    link_t links[AUA_MAX_LINKS];
    std::vector<aua_error_t> errors;
    std::vector<std::string> failed_fonts;  // font files it was the first to find missing
    bool damaged = false;                   // a damaged font was reported on it
};
page_ahead_t ahead;
article_t ahead_article;

// The links of the page shown, kept apart from the layout's table, which
// the next composition overwrites.
link_t shown_links[AUA_MAX_LINKS];

// Empties the page ahead, whether it was shown or given up.
void ClearPageAhead()
{
    ahead = page_ahead_t{};
    FreeArticle(&ahead_article);
}

bool ClockShows(int hour, int minute)
{
    int h = 0, m = 0, sec = 0;
    PlatformLocalTime(&h, &m, &sec);
    return h == hour && m == minute;
}

const link_t* KeepLinks(const link_t* links, int count, link_t* into, int* kept)
{
    *kept = std::min(count, AUA_MAX_LINKS);
    std::copy(links, links + *kept, into);
    return into;
}

}  // namespace

viewer_key_t ViewerKey(int key, int page, int page_count, int article, int last_article)
{
    viewer_key_t k;
    k.page = page;
    k.article = article;
    switch (key) {
    case VK_ESCAPE:
        k.sfx = &sfx_back;
        k.leave = 1;
        break;
    case VK_LEFT:
        if (page > 0) {
            k.sfx = &sfx_page;
            k.page = page - 1;
        }
        break;
    case VK_RIGHT:
        if (page < page_count - 1) {
            k.sfx = &sfx_page;
            k.page = page + 1;
        }
        break;
    case VK_UP:
        if (article > 0) {
            k.sfx = &sfx_article;
            k.article = article - 1;
        }
        break;
    case VK_DOWN:
        if (article < last_article) {
            k.sfx = &sfx_article;
            k.article = article + 1;
        }
        break;
    case VK_X:
    case VK_F9:
        k.outro = 1;
        break;
    case VK_F1:
        k.toggle_music = 1;
        break;
    default:
        break;
    }
    return k;
}

int FadeLevel(int elapsed)
{
    // The product and the division by 50 are whole numbers, as the tick
    // count is; the halving of the half second is not.
    return int(double(elapsed * 256 / 50) / 0.5);
}

void SetViewerArea(article_t* article)
{
    article->left = VIEWER_AREA_LEFT;
    article->top = VIEWER_AREA_TOP;
    article->right = VIEWER_AREA_RIGHT;
    article->bottom = VIEWER_AREA_BOTTOM;
}

void ShowTextErrors() { AuaShowErrors(DisplayError); }

int OpenArticle(int number, const char* group, article_t* article)
{
    int line = FindEntry(number, group);
    if (!LoadArticle(cfg_lines[line].word2, article)) return 0;
    SetViewerArea(article);
    return 1;
}

const link_t* ComposeArticlePage(uint32_t* frame, article_t* article, int number, const char* group, int* link_count)
{
    DrawArticleBackground(frame);
    DrawClock(frame, 611, 427);
    DrawPageCounter(frame, article->page + 1, article->page_count);
    DrawArticleList(frame, number, group);
    LayoutPage(frame, _W, _H, article);
    return CollectLinks(link_count);
}

namespace {

// Composes page `page` of article `number` of `group` ahead into `frame`:
// of `article` when given (laying a page out notes the next one's starting
// style in its record, as showing it would), else of that article opened
// into ahead_article. Nothing when the page ahead is that page already.
void ComposeAhead(uint32_t* frame, article_t* article, int number, int page, const char* group)
{
    const bool open = article == nullptr;
    if (ahead.ready && ahead.frame == frame && ahead.opened == open && ahead.article == number && ahead.page == page &&
        SameTarget(ahead.group, group) && ClockShows(ahead.hour, ahead.minute))
        return;
    ForgetPageAhead();
    const int serial = AuaErrorSerial(), damaged = DamagedFontReports();
    article_t* a = article;
    if (open) {
        a = &ahead_article;
        if (!OpenArticle(number, group, a)) {
            // The key reports it when it comes, and what the scan found is found again.
            std::vector<aua_error_t> dropped;
            AuaTakeErrors(&dropped, serial);
            return;
        }
    }
    int second = 0;
    PlatformLocalTime(&ahead.hour, &ahead.minute, &second);
    const std::vector<std::string> failed_before = FailedFonts();
    const int shown = a->page;
    a->page = page;
    int count = 0;
    const link_t* links = ComposeArticlePage(frame, a, number, group, &count);
    if (!open) a->page = shown;
    KeepLinks(links, count, ahead.links, &ahead.link_count);
    AuaTakeErrors(&ahead.errors, serial);
    for (const std::string& f : FailedFonts())
        if (std::find(failed_before.begin(), failed_before.end(), f) == failed_before.end())
            ahead.failed_fonts.push_back(f);
    ahead.damaged = DamagedFontReports() != damaged;
    ahead.frame = frame;
    std::snprintf(ahead.group, sizeof ahead.group, "%s", group);
    ahead.article = number;
    ahead.page = page;
    ahead.opened = open;
    ahead.ready = true;
}

}  // namespace

void ComposePageAhead(uint32_t* frame, article_t* article, int number, const char* group, int last_article)
{
    const int page = article->page + 1;
    if (page < article->page_count)
        ComposeAhead(frame, article, number, page, group);
    else if (number < last_article)
        ComposeAhead(frame, nullptr, number + 1, 0, group);
}

void ComposeTopicAhead(uint32_t* frame, int topic_line)
{
    const char* group = cfg_lines[topic_line].word2;
    if (CountEntries(group) > 0) ComposeAhead(frame, nullptr, 0, 0, group);
}

void ForgetPageAhead()
{
    ForgetFailedFonts(ahead.failed_fonts);
    ClearPageAhead();
}

bool TakeArticleAhead(int number, const char* group, article_t* article)
{
    if (!ahead.ready || !ahead.opened || ahead.article != number || !SameTarget(ahead.group, group)) return false;
    std::swap(*article, ahead_article);  // the record given up is freed with the page ahead
    ahead.opened = false;
    return true;
}

const link_t* ShowArticlePage(uint32_t* frame, article_t* article, int number, const char* group, int* link_count,
                              bool* damaged)
{
    if (ahead.ready && ahead.frame == frame && !ahead.opened && ahead.article == number &&
        ahead.page == article->page && SameTarget(ahead.group, group) && ClockShows(ahead.hour, ahead.minute)) {
        *damaged = ahead.damaged;
        KeepLinks(ahead.links, ahead.link_count, shown_links, link_count);
        AuaRecordAgain(ahead.errors);  // now, as its composition's
        ClearPageAhead();
        return shown_links;
    }
    if (ahead.frame == frame) ForgetPageAhead();  // composed over
    const int damaged_before = DamagedFontReports();
    int count = 0;
    const link_t* links = ComposeArticlePage(frame, article, number, group, &count);
    *damaged = DamagedFontReports() != damaged_before;
    return KeepLinks(links, count, shown_links, link_count);
}

void ActivateLinks(std::span<const link_t> links, int x, int y)
{
    for (const link_t& l : links)
        if (l.x1 < x && x < l.x2 && l.y1 < y && y < l.y2) PlatformShellOpen(l.target);
}

void LinkHover(std::span<const link_t> links, int x, int y)
{
    int found = -1;
    for (size_t i = 0; i < links.size() && found < 0; i++) {
        const link_t& l = links[i];
        if (l.x1 < x && x <= l.x2 && l.y1 < y && y <= l.y2) found = int(i);
    }
    if (found < 0) {
        if (lastlink == -1) return;
        CopyFrame(screenbuf, fadebuf);
        PresentFrame(screenbuf, FRAME_PIXELS);
        lastlink = -1;
        return;
    }
    // lastlink may index the links of an earlier page; it then only counts
    // when it still names an entry of this one.
    if (lastlink >= 0 && size_t(lastlink) < links.size() &&
        SameTarget(links[size_t(found)].target, links[size_t(lastlink)].target))
        return;
    CopyFrame(screenbuf, fadebuf);
    for (const link_t& l : links)
        if (SameTarget(l.target, links[size_t(found)].target))
            BrightArea(screenbuf, _W, _H, l.x1, l.y1, l.x2, l.y2, HOVER_R, HOVER_G, HOVER_B);
    PresentFrame(screenbuf, FRAME_PIXELS);
    lastlink = found;
}

void ViewArticle(int topic_line)
{
    char group[CFG_FIELD];
    std::memcpy(group, cfg_lines[topic_line].word2, sizeof group);
    group[CFG_FIELD - 1] = 0;
    const int last_article = CountEntries(group) - 1;
    if (last_article < 0) {
        FindEntry(0, group);  // reports that the topic has no articles
        return;
    }
    int current = 0, loaded = -1, shown_page = -1;
    lastlink = -1;
    bool done = false;
    article_t article;
    const link_t* links = nullptr;
    int link_count = 0;

    while (!force_exit && !force_outro && !done) {
        if (shown_page != article.page || loaded != current) {
            if (loaded != current) {
                // The next article may be open already, composed ahead; its
                // scan's errors come with its page.
                if (!TakeArticleAhead(current, group, &article)) {
                    ForgetPageAhead();  // composed from the record being replaced
                    const int opened = OpenArticle(current, group, &article);
                    ShowTextErrors();  // the page scan's
                    if (!opened) {
                        VuskExceptionWith("Can't load AUA!", FileProblem(cfg_lines[FindEntry(current, group)].word2,
                                                                         ArticleLoadProblem().c_str()));
                        FreeArticle(&article);
                        return;
                    }
                }
                loaded = current;
            }
            shown_page = article.page;
            bool damaged = false;
            links = ShowArticlePage(pagebuf, &article, current, group, &link_count, &damaged);
            ShowTextErrors();
            if (damaged) break;  // its box was the one report: back to the menu
            CrossFadeIn();
        }
        PumpMessages();
        std::span<const link_t> page_links(links, size_t(link_count));
        if (click_x != -1) {
            ActivateLinks(page_links, click_x, click_y);
            click_x = click_y = -1;
        }
        LinkHover(page_links, mouse_x, mouse_y);
        if (lastkey == 0) ComposePageAhead(pagebuf, &article, current, group, last_article);  // while the reader reads

        if (lastkey != 0) {
            viewer_key_t k = ViewerKey(lastkey, article.page, article.page_count, current, last_article);
            if (k.sfx) PlaySfx(*k.sfx);
            article.page = k.page;
            current = k.article;
            if (k.leave) done = true;
            if (k.outro) force_outro = 1;
            if (k.toggle_music) {
                if (module_playing)
                    StopMusic();
                else
                    StartMusic();
            }
        }
        lastkey = 0;
    }
    ForgetPageAhead();
    FreeArticle(&article);
}
