/*
 * Keeps one article composed in a frame and composes it again after a key press or a file change.
 * A refresh runs Reopen, which loads the magazine, then Locate, which places the article in the
 * configuration, then Show, which lints it, lays out its page and draws the messages on top; a key
 * goes straight to Show. They share preview_t and the opened magazine's configuration lines, page
 * buffer and text engine, so Reopen has to come first. PreviewFilesChanged just reports that a
 * refresh is due; the caller makes it.
 */
#include "tools/preview.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "data/archive.h"
#include "data/bytes.h"
#include "mag/aua_layout.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/shell.h"
#include "tools/aua_scan.h"
#include "tools/proof.h"

namespace {

constexpr uint32_t SETTLE_MS = 40;  // an editor's save is done when the folder stands still this long
constexpr int STRIP_LINES = 5;
constexpr int STRIP_BOTTOM = 400;  // the help strip starts here

bool IsTopicKey(const char* word)
{
    // A topic line holds "topic" and the key, an article line the key and the file name; this test
    // tells article lines from other settings.
    for (int i = 0; i < cfg_count; i++)
        if (SameNoCase(cfg_lines[i].word1, "topic") && SameNoCase(cfg_lines[i].word2, word)) return true;
    return false;
}

// Finds the article in the configuration: its topic and place there.
bool Locate(preview_t* p)
{
    p->group.clear();
    p->number = p->last_article = 0;
    if (p->wanted.empty()) {
        if (MenuTopicCount() == 0) return false;
        p->group = cfg_lines[FindTopic(0)].word2;
        if (CountEntries(p->group) == 0) return false;
        p->file = cfg_lines[FindEntry(0, p->group)].word2;
    } else {
        p->file = p->wanted;
        // The first matching line wins, since a filled group ends the loop. Its ordinal among the
        // topic's entries becomes the number that FindEntry and the viewer keys work with.
        for (int i = 0; i < cfg_count && p->group.empty(); i++) {
            const cfg_line_t& l = cfg_lines[i];
            if (SameNoCase(l.word1, "topic") || !IsTopicKey(l.word1) || !SameNoCase(l.word2, p->wanted)) continue;
            p->group = l.word1;
            for (int n = 0; n < CountEntries(p->group); n++)
                if (FindEntry(n, p->group) == i) p->number = n;
        }
        // A readable file that no topic names is accepted too; the empty group marks it for Show
        // and PreviewKey.
        if (p->group.empty()) {
            pFILE* f = pfopen(p->wanted.c_str(), "rb");
            if (!f) return false;
            pfclose(f);
            return true;
        }
    }
    p->last_article = CountEntries(p->group) - 1;
    return true;
}

// Fonts the page needs that cannot be opened: the layout would stop at the
// first of them, so the page is not laid out then.
std::vector<std::string> MissingFonts(const std::string& text)
{
    // These two are tested even when the text does not use them; the set keeps a font shared by
    // many words from being reported twice.
    std::set<std::string> files = {"verdana.TTF", "verdanaB.TTF"};
    ScanArticle(text, [&](const scan_item_t& it) {
        if (it.visible >= 0) files.insert(FontFileName(it.style.family, it.style.bold, it.style.italic));
        return it.closed != 0;
    });
    std::vector<std::string> missing;
    for (const std::string& f : files)
        if (!LintFontOpens(f)) missing.push_back(f);
    return missing;
}

std::string StripText(const lint_message_t& m)
{
    std::string where;
    if (m.line > 0) where = "line " + std::to_string(m.line);
    if (m.page > 0) where += (where.empty() ? "page " : ", page ") + std::to_string(m.page);
    if (where.empty()) where = m.file;
    return where + ": " + m.text;
}

// The messages over the bottom of the page area, on a dark red band.
void DrawStrip(std::vector<uint32_t>& frame, const std::vector<lint_message_t>& messages)
{
    if (messages.empty() || !LintFontOpens("verdana.TTF")) return;
    const int lines = std::min<int>(int(messages.size()), STRIP_LINES);
    // The band grows upward: two messages take 34 rows, so top is 366 and their text is drawn at
    // 381 and 394.
    const int top = STRIP_BOTTOM - (lines * 13 + 8);
    for (int y = top; y < STRIP_BOTTOM; y++)
        for (int x = 0; x < _W; x++) {
            uint32_t& px = frame[size_t(y) * _W + size_t(x)];
            // A quarter of each channel plus a red tint. The mask drops bits shifted in from the
            // neighbouring channel, and the largest sum, 0x7F4B4B, carries nothing over.
            px = ((px >> 2) & 0x3F3F3F) + 0x400C0C;
        }
    InitFont(frame.data(), _W, _H);
    SetFont("verdana", 0, 0);
    SetFontSize(8);
    for (int i = 0; i < lines; i++) {
        // With 7 messages, four are shown and the fifth row reads "... and 3 more". Text that is
        // too wide then loses one byte a round (four off, three dots on), so the loop ends.
        std::string text =
            i == STRIP_LINES - 1 && int(messages.size()) > STRIP_LINES
                ? "... and " + std::to_string(messages.size() - STRIP_LINES + 1) + " more (see the terminal)"
                : StripText(messages[size_t(i)]);
        while (text.size() > 4 && TextWidth(text) > _W - 40) text.erase(text.size() - 4) += "...";
        DrawText(frame.data(), text, 20, top + 15 + 13 * i, 8, 0, _W, _H, 255, 224, 160, text_state.font,
                 text_state.fontfile);
    }
}

// Lints the article and composes its page as the viewer does, the pages
// before it laid out first (each page starts in the state its predecessor
// ended in).
void Show(preview_t* p)
{
    p->frame.assign(size_t(_W) * _H, 0);
    p->messages.clear();
    EmptyPictureCache();  // a picture may have changed since the last showing
    auto collect = [p](const lint_message_t& m) { p->messages.push_back(m); };
    // With no magazine there is no page to compose: the start files are linted for the reason, and
    // a general message fills in when lint gives none.
    if (!p->open) {
        LintSetSink(collect);
        LintStartFiles();
        LintSetSink(nullptr);
        if (p->messages.empty()) p->messages.push_back({"vusk.cfg", 0, 0, "the magazine does not open", false});
        DrawStrip(p->frame, p->messages);
        return;
    }
    std::vector<uint8_t> bytes;
    ReadDataFile(p->file.c_str(), &bytes);
    for (const std::string& f : MissingFonts(std::string(bytes.begin(), bytes.end())))
        p->messages.push_back({f, 0, 0, "font missing or damaged: the page is not laid out", false});
    // So far the list holds font messages alone, so an entry here means leaving before anything is
    // laid out.
    if (!p->messages.empty()) {
        DrawArticleBackground(p->frame.data());
        DrawStrip(p->frame, p->messages);
        return;
    }
    LintSetSink(collect);
    LintArticle(p->file.c_str());
    LintSetSink(nullptr);

    article_t art;
    if (!LoadArticle(p->file.c_str(), &art) || art.page_count == 0) {
        if (p->messages.empty()) p->messages.push_back({p->file, 0, 0, "cannot be loaded", false});
        DrawArticleBackground(p->frame.data());
    } else {
        SetViewerArea(&art);
        p->page_count = art.page_count;
        // An edit may have shortened the article: index 6 in one that now has 4 pages becomes 3,
        // its last page. The page count is above 0 here, as clamp needs.
        p->page = std::clamp(p->page, 0, art.page_count - 1);
        for (int q = 0; q < p->page; q++) {
            InitFont(pagebuf, _W, _H);
            SetFont("verdana", 0, 0);
            art.page = q;
            LayoutPage(pagebuf, _W, _H, &art);
        }
        art.page = p->page;
        int links = 0;
        // ComposeArticlePage wants a topic and a place in it; a loose file has neither, so its
        // screen is put together here.
        if (!p->group.empty()) {
            ComposeArticlePage(pagebuf, &art, p->number, p->group.c_str(), &links);
        } else {
            DrawArticleBackground(pagebuf);
            DrawClock(pagebuf, 611, 427);
            DrawPageCounter(pagebuf, art.page + 1, art.page_count);
            LayoutPage(pagebuf, _W, _H, &art);
        }
        // A copy, so that the strip darkens the frame and not the page buffer.
        std::memcpy(p->frame.data(), pagebuf, p->frame.size() * 4);
    }
    FreeArticle(&art);
    std::vector<aua_error_t> reported;  // by lint, in the strip
    // Emptying the record keeps layout errors from piling up from one showing to the next.
    AuaTakeErrors(&reported);
    DrawStrip(p->frame, p->messages);
}

// The magazine from its files; when it does not open, the text engine
// alone, for the strip.
void Reopen(preview_t* p)
{
    ProofCloseMagazine();
    p->open = ProofOpenMagazine(nullptr, p->headless) == 1;
    if (!p->open) {
        // Releases whatever the failed opening had loaded before the text engine is set up alone.
        ProofCloseMagazine();
        ProofOpenText(nullptr, p->headless);
    }
}

}  // namespace

int PreviewStart(preview_t* p, const std::string& wanted, int headless)
{
    p->wanted = wanted;
    p->headless = headless;
    p->page = 0;
    WatchOpen(&p->watch, ".");
    Reopen(p);
    // A magazine that does not open still gives a session, with the reasons in the strip, so a
    // later refresh can recover; an article that is not found ends it.
    if (p->open && !Locate(p)) {
        PreviewEnd(p);
        return 0;
    }
    Show(p);
    p->refreshes++;
    return 1;
}

void PreviewRefresh(preview_t* p)
{
    Reopen(p);
    if (p->open && !Locate(p)) p->file = p->wanted;  // gone from the configuration: shown as a file, while it is one
    Show(p);
    p->refreshes++;
}

int PreviewKey(preview_t* p, int vk)
{
    viewer_key_t k = ViewerKey(vk, p->page, p->page_count, p->number, p->last_article);
    if (k.leave) return 1;
    if (k.page == p->page && k.article == p->number) return 0;
    p->page = k.page;
    // Changing articles needs the configuration lines and a topic; the new article starts at its
    // first page.
    if (k.article != p->number && p->open && !p->group.empty()) {
        p->number = k.article;
        p->page = 0;
        p->file = cfg_lines[FindEntry(p->number, p->group)].word2;
        // Later refreshes then look for this article, not the one asked for at the start.
        p->wanted = p->file;
    }
    Show(p);
    return 0;
}

bool PreviewFilesChanged(preview_t* p)
{
    const uint32_t now = PlatformMillis();
    if (WatchChanged(&p->watch)) {
        p->pending = true;
        p->pending_since = now;
    }
    // Each change restarts the wait: changes seen at 1000 and 1030 ms give true once, from 1070
    // on. The unsigned difference stays right when the counter wraps to 0.
    if (p->pending && now - p->pending_since >= SETTLE_MS) {
        p->pending = false;
        return true;
    }
    return false;
}

void PreviewEnd(preview_t* p)
{
    WatchClose(&p->watch);
    ProofCloseMagazine();
    p->open = false;
}
