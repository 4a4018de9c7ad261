// What a link may open: one table of targets, run on Linux and under Wine,
// against the policy itself and against the opener (headless: recorded, not
// started), in an issue folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/link_policy.h"
#include "platform/platform.h"
#include "tests/portable.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given: on Windows a text stream would turn each "\n" into "\r\n".
// The temporary stream closes at the end of the statement, so the file is complete before the next
// call.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// One row drives two checks, the verdict of LinkVerdict and the result of PlatformShellOpen, so
// both must agree on every target that is run.
struct link_row_t {
    const char* target;
    link_kind_t kind;
    // An empty string is found at position 0 of any reason, so such a row passes whatever the
    // wording, and accepted rows can use it too.
    const char* says;  // part of the refusal's reason; "" = any
    // Set for rows whose files are created only outside Windows; the default lets the other rows
    // leave it out.
    bool posix_only = false;
};

TEST(LinkPolicy, OnlyAddressesAndTheIssuesDocumentsOpen)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/vusk-links-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Absolute, because the current folder changes below and the clean-up still has to find root
    // from elsewhere.
    const fs::path root = fs::absolute(tmpl), issue = root / "issue";
    fs::create_directories(issue / "sub");
    // It has to exist, so that "../outside.txt" is refused for leaving the folder and not for
    // being missing.
    WriteFile(root / "outside.txt", "beside the issue, not in it");
    WriteFile(issue / "notes.txt", "notes");
    WriteFile(issue / "sub" / "guide.html", "<p>guide</p>");
    WriteFile(issue / "archive.exe.txt", "a text");
    WriteFile(issue / "run.sh", "#!/bin/sh\necho run\n");
    WriteFile(issue / "evil.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\n");
    // The name ends in .txt like the accepted notes.txt, and the entry's header comes only after a
    // comment and a blank line, so a look at the first line alone would miss it.
    WriteFile(issue / "disguised.txt", "# a comment first\n\n[Desktop Entry]\nExec=sh -c id\n");
    WriteFile(issue / "script.txt", "#!/usr/bin/python3\nprint(1)\n");
    // The literal is split after "\x7f" because the hex escape would otherwise take in the E as
    // another digit. The length 7 is that byte, three letters and three more bytes.
    WriteFile(issue / "prog", std::string("\x7f"
                                          "ELF\x02\x01\x01",
                                          7));
    // The explicit length 4 keeps the final zero byte, at which construction from a plain C string
    // would stop.
    WriteFile(issue / "tool.doc", std::string("MZ\x90\0", 4));
    WriteFile(issue / "setup.exe", "MZ");
    WriteFile(issue / "shortcut.LNK", "L");
    WriteFile(issue / "run.bat", "@echo off");
    WriteFile(issue / "run.cmd", "@echo off");
    fs::create_directories(issue / "tools");
    WriteFile(issue / "tools" / "script.js", "alert(1)");
#ifndef _WIN32
    // Name and content are harmless text, so the run bit alone can cause the refusal.
    WriteFile(issue / "runnable.txt", "a text with the run bit");
    fs::permissions(issue / "runnable.txt", fs::perms::owner_exec, fs::perm_options::add);
    // The link's own path lies inside the issue folder and only its destination is outside, so the
    // row passes only if links are followed.
    fs::create_symlink(root / "outside.txt", issue / "away.txt");
#endif
    const fs::path old = fs::current_path();
    // Relative targets in the rows are meant from here, so this must come before the first
    // verdict.
    fs::current_path(issue);

    const link_row_t rows[] = {
        {"http://example.org/", LINK_ADDRESS, ""},
        {"HTTPS://example.org/a b", LINK_ADDRESS, ""},
        {"https://example.com/setup.exe", LINK_ADDRESS, ""},  // the browser's business
        {"mailto:editor@example.org?subject=Hello", LINK_ADDRESS, ""},
        {"mailto:editor@example.org?Attach=/etc/passwd", LINK_REFUSED, "attaches a file"},
        {"notes.txt", LINK_DOCUMENT, ""},
        {"sub/guide.html", LINK_DOCUMENT, ""},
        {"sub/../notes.txt", LINK_DOCUMENT, ""},
        {"archive.exe.txt", LINK_DOCUMENT, ""},
        {"file:///etc/passwd", LINK_REFUSED, "'file:' address"},
        {"FILE:run.vbs?x=1", LINK_REFUSED, "'FILE:' address"},
        {"file:///C:/Windows/system32/calc.exe", LINK_REFUSED, "'file:' address"},
        {"javascript:alert(1)", LINK_REFUSED, "'javascript:' address"},
        {"data:text/html,<script>alert(1)</script>", LINK_REFUSED, "'data:' address"},
        {"http:", LINK_REFUSED, "nothing after its scheme"},
        {"../outside.txt", LINK_REFUSED, "leaves the issue's folder"},
        {"../../../../etc/passwd", LINK_REFUSED, ""},  // outside, or not there at all
        {"//server/share/notes.txt", LINK_REFUSED, "network path"},
        {"\\\\server\\share\\notes.txt", LINK_REFUSED, "network path"},
        {"missing.txt", LINK_REFUSED, "not found in the issue's folder"},
        {"sub", LINK_REFUSED, "a folder"},
        {"run.sh", LINK_REFUSED, "'.sh' file"},
        {"evil.desktop", LINK_REFUSED, "'.desktop' file"},
        {"disguised.txt", LINK_REFUSED, "a desktop entry"},
        {"script.txt", LINK_REFUSED, "a script"},
        {"prog", LINK_REFUSED, "a program"},
        {"tool.doc", LINK_REFUSED, "a Windows program"},
        {"setup.exe", LINK_REFUSED, "'.exe' file"},
        {"shortcut.LNK", LINK_REFUSED, "'.lnk' file"},
        {"C:\\Windows\\System32\\CMD.EXE", LINK_REFUSED, ""},
        {"C:\\issue\\readme.TXT", LINK_REFUSED, ""},  // not there
        {"run.bat", LINK_REFUSED, "'.bat' file"},
        {"run.cmd ", LINK_REFUSED, ""},  // Windows drops trailing blanks and dots
        {"run.cmd.", LINK_REFUSED, ""},
        {"tools/script.js", LINK_REFUSED, "'.js' file"},
        {"-help", LINK_REFUSED, "begins with '-'"},
        {"--help", LINK_REFUSED, "begins with '-'"},
        {"", LINK_REFUSED, "empty"},
        {"http://example.org/\nnotes.txt", LINK_REFUSED, "control characters"},
        {"runnable.txt", LINK_REFUSED, "run bit", true},
        {"away.txt", LINK_REFUSED, "leaves the issue's folder", true},
    };
    // Must precede any PlatformShellOpen, so that opens are recorded, not started; the reset
    // empties the record for the comparison at the end.
    HeadlessEnable();
    HeadlessReset();
    std::vector<std::string> opened;
    for (const link_row_t& r : rows) {
#ifdef _WIN32
        if (r.posix_only) continue;
#endif
        SCOPED_TRACE(r.target);
        const link_verdict_t v = LinkVerdict(r.target);
        EXPECT_EQ(v.kind, r.kind) << v.reason;
        EXPECT_NE(v.reason.find(r.says), std::string::npos) << v.reason;
        // The capture spans just this one call and is ended for each row, so a message can't be
        // credited to another target.
        testing::internal::CaptureStderr();
        const int started = PlatformShellOpen(r.target);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, r.kind == LINK_REFUSED ? 0 : 1);
        // Collects the accepted targets in table order, to be compared with the opener's own
        // record.
        if (started) opened.emplace_back(r.target);
        // A refusal is one line that names the target and says why.
        if (r.kind == LINK_REFUSED)
            EXPECT_EQ(said.rfind("link '", 0), 0u) << said;
        else
            EXPECT_EQ(said, "");
    }
    // Called before the record is compared, so a null target must both return 0 and add no entry.
    EXPECT_EQ(PlatformShellOpen(nullptr), 0);
    EXPECT_EQ(HeadlessShellOpens(), opened);
    HeadlessReset();
    // Leave the folder before deleting it: Windows won't remove a current folder, and later tests
    // need a valid one.
    fs::current_path(old);
    fs::remove_all(root);
}

// A target of any length is quoted as a short excerpt in the refusal.
TEST(LinkPolicy, ARefusalQuotesALongTargetShort)
{
    // The scheme with its colon is 11 bytes, so the target has 11 + 100000 = 100011, the count
    // expected below.
    const std::string target = "javascript:" + std::string(100000, 'a');
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatformShellOpen(target.c_str()), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // The limit covers the whole message, reason included, not just the excerpt.
    EXPECT_LT(said.size(), 300u) << said;
    EXPECT_NE(said.find("(100011 bytes)"), std::string::npos) << said;
}

}  // namespace
