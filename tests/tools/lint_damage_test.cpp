// vusk-tool lint on damaged copies of the sample issue: what the magazine
// refuses or cannot see, lint reports by name.
#include <gtest/gtest.h>

#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/portable.h"
#include "tests/support/builders.h"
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
    // Made absolute at once, because the commands run below can change the working directory and a
    // relative path would then lead elsewhere.
    const fs::path sample = fs::absolute("../../magazine");
    if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
        GTEST_SKIP() << "the sample issue is not built";
    const fs::path old_dir = fs::current_path();
    const support::temp_folder_t folder("vusk_lint_damage");
    ASSERT_TRUE(folder.made());
    const fs::path& base = folder.path();
    // The two members are taken out of the archive once; the rows build their damaged versions
    // from these bytes and leave the sample itself alone.
    ASSERT_EQ(RunCommand(CmdExtract, {"extract", (sample / "vusk.dat").string(), "-C", (base / "members").string(),
                                      "vuskspac.p3d", "colophon.aua"}),
              0);
    fs::current_path(old_dir);
    const std::string scene = Read(base / "members" / "vuskspac.p3d");
    // The face row below reads a vertex count at byte 292 and writes behind it, so the scene must
    // be long enough to hold its header and first object.
    ASSERT_GT(scene.size(), 400u);
    const std::string colophon = Read(base / "members" / "colophon.aua");
    // LinkTo replaces this tag at the position find gives; without the tag, std::string::replace
    // would throw.
    ASSERT_NE(colophon.find("<link colophon.txt>"), std::string::npos);
    // The colophon's link led elsewhere: to a file beside the issue when
    // `file` has bytes.
    auto LinkTo = [&](std::string target, std::string file = "") {
        // Captures by value: `target` and `file` are gone once LinkTo returns, while the row calls
        // this function later, from the loop.
        return [=](const fs::path& d) {
            std::string text = colophon;
            // 19 is the length of "<link colophon.txt>", so the whole tag is exchanged and the
            // text around it stays as it was.
            text.replace(text.find("<link colophon.txt>"), 19, "<link " + target + ">");
            // Written as a loose file into the copy. Lint is expected to report this text, not
            // that of the member in vusk.dat.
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
             // Copied out with memcpy, as the bytes of a string need not be aligned for an
             // int32_t.
             int32_t nverts;
             std::memcpy(&nverts, s.data() + 256 + 36, 4);
             // The first vertex index of the first face. The header ends at 256 + 36 = 292, the
             // two counts at 300, and each vertex takes 12 bytes: with 8 vertices the face would
             // start at 300 + 96 = 396.
             const std::size_t face = 256 + 36 + 8 + std::size_t(nverts) * 12;
             // 2147483632 in decimal, the number the expected message quotes. It is still positive
             // as an int32_t, so it is refused for being too large and not for being negative.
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
    // Numbers the copies, so that each row starts from an undamaged sample and nothing of an
    // earlier row's damage is left in it.
    int n = 0;
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path dir = base / ("copy" + std::to_string(n++));
        fs::create_directories(dir);
        // Takes the files at the top of the folder only; subfolders are not copied.
        for (const auto& e : fs::directory_iterator(sample))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
        r.damage(dir);
        // Lint's report goes to standard output, so it is captured from here until
        // GetCapturedStdout. The checks come after that, which keeps their own messages out of the
        // captured text.
        testing::internal::CaptureStdout();
        const int status = RunCommand(CmdLint, {"lint", "--dir", dir.string()});
        // The next row starts from the same directory, whatever directory the command left.
        fs::current_path(old_dir);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, r.status) << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
    }
}

#ifndef _WIN32
// The peak resident memory of this process so far, in MiB.
double PeakMiB()
{
    // A high-water mark for the whole process: it never falls when memory is freed, so a short
    // peak inside lint still shows afterwards.
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
#endif

// Files of a few hundred bytes whose headers claim 8192 x 8192 pictures, in
// every use: lint refuses each by its header and names it, within the
// bounds the reader keeps, and its peak memory stays far below what the
// claimed pictures would take (256 MiB each).
TEST(LintTool, PictureBombsAreRefusedByTheirHeaders)
{
#ifdef _WIN32
    GTEST_SKIP() << "reads the peak memory through getrusage";
#else
    // Absolute for the same reason as in the test above: the rows copy from it after commands have
    // run.
    const fs::path sample = fs::absolute("../../magazine");
    if (!fs::exists(sample / "vusk.dat") || !fs::exists(sample / "vusk.xm"))
        GTEST_SKIP() << "the sample issue is not built";
    const fs::path old_dir = fs::current_path();
    const support::temp_folder_t folder("vusk_lint_bombs");
    ASSERT_TRUE(folder.made());
    const fs::path& base = folder.path();
    // A JPEG of 8192 x 8192 as its frame header says, baseline or progressive.
    auto jpeg_bomb = [](bool progressive) {
        // Starts as a real 64 x 64 JPEG, so that everything but the claimed size is well formed
        // and the file stays small.
        std::vector<uint8_t> b = support::JpegFile(
            {.width = 64, .height = 64, .progressive = progressive, .pixel = [](int, int) { return 0x808080u; }});
        const std::size_t at = support::JpegFrameAt(b);
        // Behind the marker, the length and the precision, the frame header holds the height at +5
        // and the width at +7, two bytes each, high byte first: 0x20 0x00 is 0x2000 = 8192.
        for (std::size_t i : {at + 5, at + 7}) {
            b[i] = 0x20;
            b[i + 1] = 0;
        }
        return b;
    };
    const std::vector<uint8_t> bmp_bomb = support::BmpClaiming(8192, 8192);
    // The outro's textures and maps, the engine's optional pictures, and last its flare.
    const char* const textures[] = {"beam",    "bumpwall", "chrome",   "deck",     "dome", "garden", "glow",
                                    "hull",    "knot",     "planet",   "ringglow", "spot", "stars",  "water",
                                    "falloff", "bumpmap",  "standard", "zs_mask",  "lens"};
    const char* const screens[] = {"_full.jpg", "_help1.jpg", "_help2.jpg", "_topbar.jpg"};
    struct row_t {
        const char* what;
        std::function<void(const fs::path&)> plant;
        // Empty means that lint must pass. Otherwise it must fail, and each string must be found
        // somewhere in its output.
        std::vector<std::string> named;  // a message of lint's names each
    };
    const row_t rows[] = {
        {"the sample as built", [](const fs::path&) {}, {}},
        {"eleven textures",
         [&](const fs::path& d) {
             // The first eleven names run from beam to ringglow, which is why ringglow.bmp, the
             // last one planted, is among the messages looked for.
             for (int i = 0; i < 11; i++) support::WriteFile(d / (std::string(textures[i]) + ".bmp"), bmp_bomb);
         },
         {"beam.bmp: cannot be loaded, 8192 x 8192: a texture is at most 4096 x 4096", "knot.bmp", "ringglow.bmp"}},
        {"every texture and map, and the standard texture",
         [&](const fs::path& d) {
             // Stops one short of the list's end: lens, the flare, is left whole here and joins in
             // the next row.
             for (int i = 0; i < 18; i++) support::WriteFile(d / (std::string(textures[i]) + ".bmp"), bmp_bomb);
         },
         {"standard.bmp: cannot be loaded, 8192 x 8192: a texture is at most 4096 x 4096",
          "bumpmap.bmp: 8192 x 8192: a texture is at most 4096 x 4096: the outro's scene does not load"}},
        {"all 19 pictures of the outro, the flare too",
         [&](const fs::path& d) {
             for (const char* t : textures) support::WriteFile(d / (std::string(t) + ".bmp"), bmp_bomb);
         },
         {"lens.bmp: cannot be loaded, 8192 x 8192: a texture is at most 4096 x 4096"}},
        {"the background",
         [&](const fs::path& d) { support::WriteFile(d / "_full.jpg", jpeg_bomb(false)); },
         {"_full.jpg: cannot be loaded, 8192 x 8192: the background must be 640 x 480"}},
        {"the background, progressive",
         [&](const fs::path& d) { support::WriteFile(d / "_full.jpg", jpeg_bomb(true)); },
         {"_full.jpg: cannot be loaded, 8192 x 8192: the background must be 640 x 480"}},
        {"all four screen pictures",
         [&](const fs::path& d) {
             for (const char* s : screens) support::WriteFile(d / s, jpeg_bomb(true));
         },
         {"_help1.jpg: cannot be loaded, 8192 x 8192: the menu's help strip must be 640 x 80", "_topbar.jpg"}},
        {"an article's picture",
         [&](const fs::path& d) { support::WriteFile(d / "pic_sphere.jpg", jpeg_bomb(true)); },
         {"Image: cannot read 'pic_sphere.jpg': 8192 x 8192: an article's picture is at most 2560 x 1920"}},
    };
    // Taken once before the rows. As the peak only rises, each row's figure includes the growth of
    // the rows before it, so the limit holds for the whole run and not for one row.
    const double start = PeakMiB();
    int n = 0;
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path dir = base / ("copy" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto& e : fs::directory_iterator(sample))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
        r.plant(dir);
        const auto t0 = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        const int status = RunCommand(CmdLint, {"lint", "--dir", dir.string()});
        const std::string out = testing::internal::GetCapturedStdout();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        fs::current_path(old_dir);
        // The sample as built names nothing and must give 0; each planted row must give 1.
        EXPECT_EQ(status, r.named.empty() ? 0 : 1) << out;
        for (const std::string& name : r.named) EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
        // Not a timed assertion: the figures are there to be read.
        const double grown = PeakMiB() - start;
        std::printf("%-48s %6.3f s, peak +%.1f MiB\n", r.what, seconds, grown);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer holds freed blocks back, so its peak only grows
        // One claimed picture, at 8192 x 8192 x 4 bytes = 256 MiB, would pass this limit if it
        // were filled, so a decoder that went ahead in spite of the header would show here.
        EXPECT_LT(grown, 150.0) << "the peak memory grew past 150 MiB";
#endif
    }
#endif
}

}  // namespace
