// The preview behind vusk-tool preview: one article shown as the reader will
// see it, laid out again whenever a file of the magazine's folder is saved,
// with lint's messages for the article drawn over the page in a strip. The
// session composes frames; the command shows them in a window, and the tests
// look at them headless.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mag/aua_markup.h"
#include "tools/folder_watch.h"
#include "tools/lint.h"

struct preview_t {
    std::string wanted;    // the article asked for ("" = the first of the first topic)
    std::string file;      // the article shown
    std::string group;     // its topic's key, "" when vusk.cfg does not name it
    int number = 0;        // its place in the topic, from 0
    int last_article = 0;  // the topic's last article
    int page = 0;          // the page shown, from 0
    int page_count = 0;
    int headless = 1;                      // open the magazine on the headless platform
    bool open = false;                     // the magazine opened
    std::vector<lint_message_t> messages;  // lint's, for the article shown
    std::vector<uint32_t> frame;           // the composed screen, 640 x 480
    int refreshes = 0;                     // times the frame was composed from the files
    folder_watch_t watch;
    bool pending = false;  // files changed, not yet laid out again
    uint32_t pending_since = 0;
};

// Starts a session in the working directory: opens the magazine, finds the
// article (a file name, or "" for the first article of the first topic),
// composes its first page. Returns 0 when `wanted` is named by nothing and
// is no file either (the session is then unusable).
int PreviewStart(preview_t* p, const std::string& wanted, int headless);

// Opens the magazine again from its files, lints the article and composes
// the page shown (the position is kept where it still exists).
void PreviewRefresh(preview_t* p);

// A key as in the reader: Left / Right turn pages, Up / Down change articles
// of the topic; Esc asks to end (returns 1). The frame follows.
int PreviewKey(preview_t* p, int vk);

// True once files of the folder changed and have stood still for a moment
// (an editor's save is several steps); never waits.
bool PreviewFilesChanged(preview_t* p);

// Ends the session and releases the magazine.
void PreviewEnd(preview_t* p);
