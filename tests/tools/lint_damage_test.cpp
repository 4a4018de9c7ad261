// vusk-tool lint on damaged copies of the sample issue: what the magazine
// refuses or cannot see, lint reports by name.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/portable.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/files.h"
#include "tools/commands.h"

namespace fs = std::filesystem;

namespace {

TEST(LintTool, ReportsWhatTheMagazineRefusesOrCannotSee)
{
#ifdef _WIN32
    GTEST_SKIP() << "lint keeps the last copy's archive open, and Windows cannot remove an open file";
#endif
    const fs::path sample = fs::absolute("../../magazine");
    if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
        GTEST_SKIP() << "the sample issue is not built";
    const fs::path old_dir = fs::current_path();
    const support::temp_folder_t folder("vusk_lint_damage");
    ASSERT_TRUE(folder.made());
    const fs::path& base = folder.path();
    ASSERT_EQ(RunCommand(CmdExtract, {"extract", (sample / "vusk.dat").string(), "-C", (base / "members").string(),
                                      "vuskspac.p3d", "colophon.aua"}),
              0);
    fs::current_path(old_dir);
    const std::string scene = Read(base / "members" / "vuskspac.p3d");
    ASSERT_GT(scene.size(), 400u);
    const std::string colophon = Read(base / "members" / "colophon.aua");
    ASSERT_NE(colophon.find("<link colophon.txt>"), std::string::npos);
    // The colophon's link led elsewhere: to a file beside the issue when
    // `file` has bytes.
    auto LinkTo = [&](std::string target, std::string file = "") {
        return [=](const fs::path& d) {
            std::string text = colophon;
            text.replace(text.find("<link colophon.txt>"), 19, "<link " + target + ">");
            Write(d / "colophon.aua", text);
            if (!file.empty()) Write(d / target, file);
        };
    };

    struct row_t {
        const char* what;
        std::function<void(const fs::path&)> damage;
        int status;
        const char* says;
    } rows[] = {
        {"sound", [](const fs::path&) {}, 0, "no problems"},
        {"a face corner past the model's vertices",
         [&](const fs::path& d) {
             // Object 0 has no track: its first face follows its 36-byte
             // object header, the two counts and the vertices.
             std::string s = scene;
             int32_t nverts;
             std::memcpy(&nverts, s.data() + 256 + 36, 4);
             const std::size_t face = 256 + 36 + 8 + std::size_t(nverts) * 12;
             const int32_t far = 0x7FFFFFF0;
             std::memcpy(s.data() + face, &far, 4);
             Write(d / "vuskspac.p3d", s);
         },
         1,
         "vuskspac.p3d: the outro's scene does not load (- bad scene: object 0 face 0 vertex 2147483632 out of "
         "range!)"},
        {"the archive cut short (an incomplete download)",
         [&](const fs::path& d) { fs::resize_file(d / "vusk.dat", 400000); }, 1,
         "vusk.dat: damaged or incomplete: its directory of "},
        {"a scene cut short", [&](const fs::path& d) { Write(d / "vuskspac.p3d", scene.substr(0, scene.size() / 2)); },
         1, "vuskspac.p3d: the outro's scene does not load"},
#ifndef _WIN32  // symlinks need rights of their own on Windows
        {"a symlink out of the folder",
         [&](const fs::path& d) { fs::create_symlink(base / "members" / "colophon.aua", d / "welcome.aua"); }, 1,
         "welcome.aua: a symlink to outside the magazine folder"},
#endif
        {"a link target beginning with '-'", LinkTo("--help"), 1,
         "link target '--help' is never opened: it begins with '-'"},
        {"a javascript: link", LinkTo("javascript:alert(1)"), 1,
         "link target 'javascript:alert(1)' is never opened: a 'javascript:' address"},
        {"a file: link", LinkTo("file:///etc/passwd"), 1, "link target 'file:///etc/passwd' is never opened"},
        {"a link out of the folder", LinkTo("../../../../etc/passwd"), 1,
         "link target '../../../../etc/passwd' is never opened"},
        {"a link to a script beside the issue", LinkTo("run.sh", "#!/bin/sh\nid\n"), 1,
         "link target 'run.sh' is never opened: a '.sh' file runs"},
        {"a link to a desktop entry beside the issue", LinkTo("evil.desktop", "[Desktop Entry]\nExec=id\n"), 1,
         "link target 'evil.desktop' is never opened: a '.desktop' file runs"},
    };
    int n = 0;
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path dir = base / ("copy" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto& e : fs::directory_iterator(sample))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
        r.damage(dir);
        testing::internal::CaptureStdout();
        const int status = RunCommand(CmdLint, {"lint", "--dir", dir.string()});
        fs::current_path(old_dir);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, r.status) << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
    }
}

}  // namespace
