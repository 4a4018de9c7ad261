// vusk-tool preview's session, headless: a saved file lays the page out again,
// lint's messages are drawn over it, keys move as in the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/commands.h"
#include "tools/preview.h"

namespace fs = std::filesystem;

namespace {

using support::ReadFile;

// Swaps the first `from` in the file for `to` and writes the whole file back. A missing `from`
// fails here, but the assertion returns only from this function, so the caller still goes on to
// wait for a change.
void Replace(const fs::path& p, const std::string& from, const std::string& to)
{
    std::string t = ReadFile(p);
    ASSERT_NE(t.find(from), std::string::npos) << from;
    t.replace(t.find(from), from.size(), to);
    // The stream is a temporary and closes at the end of this statement, so the new text is
    // written out before Noticed starts to ask.
    std::ofstream(p, std::ios::binary) << t;
}

// Waits (at most two seconds) until the session notices the change.
bool Noticed(preview_t* p)
{
    // Unsigned subtraction keeps the limit right even when the millisecond counter wraps between
    // the two readings.
    for (uint32_t start = PlatformMillis(); PlatformMillis() - start < 2000; PlatformSleep(5))
        if (PreviewFilesChanged(p)) return true;
    return false;
}

TEST(Preview, FollowsEverySaveAndTheReadersKeys)
{
    support::temp_folder_t folder("vusk_preview_test");
    const fs::path& dir = folder.path();
    std::vector<std::string> args = {"new", dir.string(), "--title", "Preview", "--date", "May 2026"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged while argv is in use.
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(CmdNew(int(argv.size()), argv.data()), 0);
    folder.Enter();

    preview_t p;
    ASSERT_EQ(PreviewStart(&p, "", 1), 1);
    EXPECT_EQ(p.file, "welcome.aua");
    EXPECT_EQ(p.page_count, 5);
    EXPECT_TRUE(p.messages.empty());
    const std::vector<uint32_t> first = p.frame;

    // The edits pile up in the same folder, so each row works on what the earlier ones left. The
    // mistake comes last because its message has to stay on the page for the strip check below.
    struct {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        size_t messages;
    } saves[] = {
        {"the article", "welcome.aua", "Your new issue", "Edited while you watch", 0},
        {"the configuration", "vusk.cfg", "Next steps~the editors", "Other steps~a maker", 0},
        {"a mistake", "welcome.aua", "<i>what to do next", "<color zzzzzz><i>what to do next", 1},
    };
    std::vector<uint32_t> before = first;
    for (const auto& s : saves) {
        SCOPED_TRACE(s.name);
        Replace(s.file, s.from, s.to);
        ASSERT_TRUE(Noticed(&p));
        PreviewRefresh(&p);
        EXPECT_NE(p.frame, before) << "the next frame shows the change";
        EXPECT_EQ(p.messages.size(), s.messages);
        before = p.frame;
    }
    // The message strip lies over the page's bottom, above the help strip.
    const uint32_t strip = p.frame[size_t(395) * 640 + 4];
    // Red sits in bits 16 to 23, green in bits 8 to 15. The pixel is column 4 of row 395, index
    // 395 * 640 + 4 = 252804.
    EXPECT_GT((strip >> 16) & 0xFF, (strip >> 8) & 0xFF) << "a dark red band";

    EXPECT_EQ(PreviewKey(&p, VK_LEFT), 0);
    EXPECT_EQ(p.page, 0);
    EXPECT_EQ(p.frame, before) << "no page before the first";
    EXPECT_EQ(PreviewKey(&p, VK_RIGHT), 0);
    EXPECT_EQ(p.page, 1);
    EXPECT_NE(p.frame, before);
    EXPECT_EQ(PreviewKey(&p, VK_DOWN), 0);
    EXPECT_EQ(p.file, "welcome.aua") << "the topic has one article";
    EXPECT_EQ(PreviewKey(&p, VK_ESCAPE), 1);
    PreviewEnd(&p);

    EXPECT_EQ(PreviewStart(&p, "nothere.aua", 1), 0);
    pfsetarchive("");  // closed, so that the folder can go
}

}  // namespace
