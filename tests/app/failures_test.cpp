// The failures a reader can meet at start-up and while reading, each on a
// damaged copy of one small magazine, with the real program run headless:
// every one ends with a box that names the file (and, for a missing file,
// the folder), and the loaders' standard-output lines stay as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "mag/config.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tests/engine3d/fixtures.h"
#include "tests/font_damage.h"
#include "tests/portable.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/commands.h"
#include "tools/gen.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n of the texts as written. The stream is a temporary that closes at the
// end of the statement, so the file is complete when this returns.
void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

const char* const kConfig =
    "!music main vusk.xm\r\n"
    "!sound article article.wav\r\n"
    "!sound page page.wav\r\n"
    "!sound back back.wav\r\n"
    "topic start Hello\r\n"
    "start hello.aua Hello~the editors\r\n";

// The small magazine: one topic of one article, the shared pictures, the
// effects, a one-square outro scene with a two-key camera path, all packed
// into vusk.dat; the fonts and the music beside it on disk. Made once; each
// case copies it, damages the copy and packs it.
class Failures : public testing::Test {
protected:
    // Failures here are collected in `ok` instead of being asserted, and SetUp asserts it before a
    // test runs. Exceptions aside, each step after the fonts is skipped once one has failed.
    static void SetUpTestSuite()
    {
        // One folder of the run's own: the magazine, its picture generator's
        // workshop and each case's copy.
        folder = std::make_unique<support::temp_folder_t>("vusk-failures");
        // Leaves `ok` false, so the tests fail in SetUp with a message instead of working in an
        // unset folder.
        if (!folder->made()) return;
        root = folder->path();
        pristine = root / "magazine";
        fs::create_directories(pristine / "pack");
        // The generators below work in the current folder, so it is changed twice and put back
        // each time.
        const fs::path old = fs::current_path();
        // The picture generator sets its texts in every family of the sample
        // issue; the magazine itself needs only verdana and its bold.
        const fs::path gen = root / "gen";
        fs::create_directories(gen / "out");
        const char* const fonts[][2] = {{"DejaVuSans.ttf", "verdana.TTF"},
                                        {"DejaVuSans-Bold.ttf", "verdanaB.TTF"},
                                        {"DejaVuSans-Oblique.ttf", "verdanaI.TTF"},
                                        {"DejaVuSans-BoldOblique.ttf", "verdanaZ.TTF"},
                                        {"DejaVuSerif.ttf", "serif.TTF"},
                                        {"DejaVuSerif-Bold.ttf", "serifB.TTF"},
                                        {"DejaVuSerif-Italic.ttf", "serifI.TTF"},
                                        {"DejaVuSerif-BoldItalic.ttf", "serifZ.TTF"},
                                        {"DejaVuSansMono.ttf", "mono.TTF"},
                                        {"DejaVuSansMono-Bold.ttf", "monoB.TTF"},
                                        {"DejaVuSansMono-Oblique.ttf", "monoI.TTF"},
                                        {"DejaVuSansMono-BoldOblique.ttf", "monoZ.TTF"}};
        // Copies: a loose file that is a symlink out of the folder counts as absent.
        bool copied = true;
        // The copy stands before `&& copied`, so the remaining fonts are still tried after one has
        // failed.
        for (const auto& f : fonts) copied = support::CopyDejaVu(f[0], gen / f[1]) && copied;
        fs::current_path(gen);
        // The first value `ok` gets; the later steps only narrow it with `ok && ...`.
        ok = copied && GenImages("out");
        fs::current_path(old);
        for (const char* name : {"_full.jpg", "_help1.jpg", "_help2.jpg", "_topbar.jpg", "_clkfont.bmp"})
            ok = ok && fs::copy_file(gen / "out" / name, pristine / "pack" / name);
        // The workshop has served its purpose once the five pictures are copied out of it.
        fs::remove_all(gen);
        // Only the first two rows of the table, the regular and the bold verdana.
        for (int i = 0; i < 2; i++) ok = ok && support::CopyDejaVu(fonts[i][0], pristine / fonts[i][1]);
        const std::string pack = (pristine / "pack").string();
        for (const char* which : {"article", "page", "back"})
            ok = ok && GenSfx(which, (pack + "/" + which + ".wav").c_str());
        ok = ok && GenMusic((pristine / "vusk.xm").string().c_str());
        WriteText(pristine / "pack/vusk.cfg", kConfig);
        WriteText(pristine / "pack/hello.aua", "Hello <b>reader</b>,\r\nthis is a small issue.\r\n");
        // The fx calls below are given bare file names, which land in the current folder.
        fs::current_path(pristine / "pack");
        fx::WriteSolidBmp("lens.bmp", 16, 16, 0x402010);
        // Two triangles sharing the corners 0 and 2 make up the square.
        const fx::bytes_t square = fx::ModelPayload(fx::Square(40), {{0, 1, 2}, {0, 2, 3}});
        fx::WriteFile("vuskspac.p3d", fx::Header(0x200, 1).append(fx::Object(0, NO_PARENT, square)));
        fx::path_spec_t path;
        // Both keys hold the same values in each coordinate, so the path has the two keys but no
        // movement between them.
        path.x = path.y = {0, 0};
        path.z = {-200, -200};
        path.dur = {0, 10};
        path.tx = path.ty = path.tz = path.roll = {0, 0};
        path.tdur = {0, 10};
        fx::WriteFile("vuskspac.pkf", fx::Keyframes(path));
        fs::current_path(old);
    }
    // The folder object is static and would otherwise last until the program exits.
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        // Saved before the assertion, because googletest calls TearDown even when SetUp fails, and
        // TearDown goes back to this folder.
        old_cwd = fs::current_path();
        ASSERT_TRUE(ok) << "the small magazine could not be made";
        // Each row of the table reuses this one path; FreshCopy empties it first.
        dir = (root / "case").string();
        HeadlessEnable();
    }
    void TearDown() override
    {
        // The test cleans up after each row itself; this call covers a row left early by a failed
        // ASSERT. CleanUp therefore has to bear being called twice in a row.
        CleanUp();
        fs::current_path(old_cwd);
        // Otherwise later tests in the process would look for settings in a folder that is gone.
        unsetenv("XDG_CONFIG_HOME");
    }

    // A fresh copy of the magazine in `dir`, with settings that skip the
    // setup dialog and open a window.
    void FreshCopy()
    {
        // fs::copy without an overwrite option reports an error for a file that already exists, so
        // leftovers of an earlier row have to go first.
        fs::remove_all(dir);
        fs::copy(pristine, dir, fs::copy_options::recursive);
        fs::create_directories(dir + "/config/vusk");
        WriteText(dir + "/config/vusk/settings.ini", "Show setup=0\nwindowed=1\nsound=1\n");
        // Points the program at the copy's settings.ini, so the settings of whoever runs the tests
        // play no part.
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        HeadlessReset();
        // These are globals of the program, and all rows run in one process, so whatever the
        // previous run left in them is set back here.
        force_exit = force_outro = 0;
        sound_on = sfx_on = music_on = 1;
    }
    // Order matters: the program's resources are released first, then the working folder is left,
    // and only then is the copy deleted.
    void CleanUp()
    {
        HeadlessReset();
        FreeAll();  // what a failed start leaves behind (the process would end here)
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    // Packs every file of the copy's pack folder (whatever the damage left
    // there) into its vusk.dat and runs the program there without an
    // argument (no setup dialog): Enter at the menu's second frame and the
    // close box once the article's page stands when `open_article`, else the
    // close box at the menu's 60th frame.
    int Run(bool open_article, std::string* out)
    {
        const std::string pack = dir + "/pack";
        // A case that deleted the pack folder wants its own vusk.dat or none, so nothing is packed
        // over it.
        if (fs::exists(pack)) {
            std::vector<std::string> args = {"pack", "--all", "-o", dir + "/vusk.dat", pack};
            // The pointers refer to the strings in `args`, which must not change until CmdPack has
            // returned.
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            // The packer's own output is caught and dropped, so that `out` holds only what the
            // program itself prints.
            testing::internal::CaptureStdout();
            const int packed = CmdPack(int(argv.size()), argv.data());
            testing::internal::GetCapturedStdout();
            // The program is not started and `out` stays untouched. The test expects a status of 0
            // or 1, so -1 fails the row.
            if (packed != 0) return -1;
            // From here on the copy has the archive and the loose files beside it, no longer the
            // folder they were packed from.
            fs::remove_all(pack);
        }
        fs::current_path(dir);
        HeadlessSetFrameHook([open_article](int frame) {
            if (frame == 0 && open_article) HeadlessPushKey(VK_RETURN);
        });
        // A standing menu or page presents nothing more: the close box once
        // two looks at the empty queue in a row saw no new frame (however
        // slowly, or paced, the page faded in).
        int presents_seen = -1;
        // With `presents_seen` at -1 the first look can never match. For an article, looks that
        // find 1, 3 and 3 presents close at the second 3; two looks at 2 would not, since the
        // count must exceed 2. For the menu alone, anything above 0 will do.
        bool closed = false;
        HeadlessSetIdleHook([&] {
            const int presents = HeadlessPresentCalls();
            if (!closed && presents > (open_article ? 2 : 0) && presents == presents_seen) {
                // `closed` keeps this to one close request, although the idle hook goes on being
                // called while the program shuts down.
                HeadlessPushClose();
                closed = true;
            }
            presents_seen = presents;
        });
        // argv takes a char*, so the name needs storage that can be written to, and the list ends
        // with a null as it does for main.
        std::string name = "vusk";
        char* argv[] = {name.data(), nullptr};
        testing::internal::CaptureStdout();
        const int status = VuskMain(1, argv);
        *out = testing::internal::GetCapturedStdout();
        // The idle hook refers to local variables of this function, so it must not outlive the
        // call.
        HeadlessSetFrameHook({});
        HeadlessSetIdleHook({});
        return status;
    }

    // Static because the suite's set-up fills these once, before any fixture object exists; `dir`
    // and `old_cwd` below belong to one test.
    static inline std::unique_ptr<support::temp_folder_t> folder;  // the run's own: all below lies in it
    static inline fs::path root, pristine;
    static inline bool ok = false;
    std::string dir;
    fs::path old_cwd;
};

// One row of the table. An empty `boxes` means the run has to succeed; otherwise the list must
// match the boxes shown exactly, in number and order.
struct failure_case_t {
    const char* what;
    std::function<void(const std::string& dir)> damage;  // on the copy; its data files lie in dir/pack
    bool open_article;
    std::vector<std::string> boxes;  // the texts shown, in order; {dir} = the copy's folder
    const char* stdout_line;         // a line the run printed, or null
};

// Searches from the start after each replacement, so `dir` itself must not contain "{dir}" or the
// loop would never end. The 5 is the length of that placeholder.
std::string Expand(std::string text, const std::string& dir)
{
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

// Each row gets a fresh copy, damages it, runs the program and compares exit status, presented
// frames, boxes and, where given, one printed line. A row's failure leaves the following rows to
// run, unless an ASSERT in the loop stops the test.
TEST_F(Failures, EachNamesTheFileAndForAMissingOneTheFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "drives the Linux settings file and removes archives the run still holds open";
#endif
    // Follows the folder's name in the messages about files that could also be archive members.
    // The music is looked for on disk alone, so its message goes without it.
    const std::string in_dat = " or in its vusk.dat";
    const std::vector<failure_case_t> cases = {
        // The rows that start come first: a failure's box makes every later
        // start in this process end with status 1.
        {"the magazine as made: no failure", [](const std::string&) {}, true, {}, "+ loading 3d"},
        {"a texture one pixel wide (scaled, it draws)",
         [](const std::string& d) {
             // The scene is rewritten as well, because the one made for the suite has no texture
             // on its triangles.
             fx::WriteSolidBmp(d + "/pack/deck.bmp", 1, 64, 0x806040);
             const fx::bytes_t square = fx::ModelPayload(fx::Square(40), {{0, 1, 2, "deck"}, {0, 2, 3, "deck"}});
             fx::WriteFile(d + "/pack/vuskspac.p3d", fx::Header(0x200, 1).append(fx::Object(0, NO_PARENT, square)));
         },
         true,
         {},
         "+ loading 3d"},
        {"clock digits missing",
         [](const std::string& d) { fs::remove(d + "/pack/_clkfont.bmp"); },
         false,
         {"Vusk EXCEPTION: '- error loading clock-font!'\n_clkfont.bmp: not found in {dir}" + in_dat + "\n"},
         nullptr},
        {"clock digits cut short (a loose file wins over the member)",
         [](const std::string& d) { WriteText(d + "/_clkfont.bmp", std::string("BM\0\0\0\0", 6)); },
         false,
         {"Vusk EXCEPTION: '- error loading clock-font!'\n_clkfont.bmp: damaged BMP: header cut short\n"},
         nullptr},
        {"clock digits too narrow",
         [](const std::string& d) { fx::WriteSolidBmp(d + "/_clkfont.bmp", 8, 8, 0xFFFFFF); },
         false,
         {"Vusk EXCEPTION: '- error loading clock-font!'\n_clkfont.bmp: cannot be cut into ten digits\n"},
         nullptr},
        {"flare picture missing",
         [](const std::string& d) { fs::remove(d + "/pack/lens.bmp"); },
         false,
         {"Vusk EXCEPTION: '- can't init zo3d!'\nlens.bmp: not found in {dir}" + in_dat + "\n"},
         nullptr},
        {"two shared pictures: one missing, one damaged",
         [](const std::string& d) {
             // Two different faults in one run show that loading goes on after the first, and that
             // a single box lists both files.
             fs::remove(d + "/pack/_help2.jpg");
             // After the JPEG start bytes comes another 0xFF and then a space, 0x20, which is the
             // marker type the expected message names.
             WriteText(d + "/pack/_topbar.jpg", "\xFF\xD8\xFF garbage");
         },
         false,
         {"Vusk EXCEPTION: '- bitmaps not loaded!'\n_help2.jpg: not found in {dir}" + in_dat +
          "\n_topbar.jpg: damaged JPEG: Unsupported marker type 0x20\n"},
         nullptr},
        {"the background replaced by a 128 x 128 BMP, the top bar a 12-bit JPEG",
         [](const std::string& d) {
             // BMP bytes under a .jpg name: the expected complaint is about the size alone, so the
             // contents decide the format, not the extension.
             support::WriteFile(d + "/pack/_full.jpg", support::Bmp24(128, 128, [](int, int) { return 0x102030u; }));
             std::vector<uint8_t> bar =
                 support::JpegFile({.width = 640, .height = 20, .pixel = [](int, int) { return 0u; }});
             // Past the two bytes of the frame marker and the two of its length, offset 4 is the
             // precision byte.
             bar[support::JpegFrameAt(bar) + 4] = 12;  // the frame's precision
             support::WriteFile(d + "/pack/_topbar.jpg", bar);
         },
         false,
         {"Vusk EXCEPTION: '- bitmaps not loaded!'\n_full.jpg: 128 x 128: the background must be 640 x 480\n"
          "_topbar.jpg: 12-bit JPEG (only 8-bit JPEGs load)\n"},
         nullptr},
        {"a help strip whose header claims 8192 x 8192",
         [](const std::string& d) {
             std::vector<uint8_t> strip = support::JpegFile(
                 {.width = 640, .height = 80, .progressive = true, .pixel = [](int, int) { return 0u; }});
             const std::size_t at = support::JpegFrameAt(strip);
             // The two sizes are big-endian 16-bit values, so 0x20 followed by 0 is 0x2000 = 8192.
             // The picture data behind the header is still that of a 640 x 80 strip.
             for (std::size_t i : {at + 5, at + 7}) {  // height, width: 0x2000
                 strip[i] = 0x20;
                 strip[i + 1] = 0;
             }
             support::WriteFile(d + "/pack/_help1.jpg", strip);
         },
         false,
         {"Vusk EXCEPTION: '- bitmaps not loaded!'\n_help1.jpg: 8192 x 8192: the menu's help strip must be 640 x 80\n"},
         nullptr},
        {"the bump's map cut to 0 bytes",
         [](const std::string& d) {
             fx::WriteSolidBmp(d + "/pack/wall.bmp", 64, 64, 0x806040);
             WriteText(d + "/pack/bumpmap.bmp", "");
             const fx::bytes_t square = fx::ModelPayload(fx::Square(40), {{0, 1, 2, "wall", "bumpmap"}});
             fx::bytes_t bump;
             bump.i32(OBJ_BUMP).i32(0).u32(NO_PARENT).zeros(24).i32(0);
             // The count of 2 in the header has to agree with the two objects appended, the square
             // and the bump.
             fx::WriteFile(d + "/pack/vuskspac.p3d",
                           fx::Header(0x200, 2).append(fx::Object(0, NO_PARENT, square)).append(bump));
         },
         false,
         {"Vusk EXCEPTION: '- error loading 3d scene!'\nbumpmap.bmp: not a BMP (no \"BM\" at the start) "
          "(vuskspac.p3d: bump model has no 8-bit map!)\n"},
         "- bump model has no 8-bit map!"},
        {"configuration missing",
         [](const std::string& d) { fs::remove(d + "/pack/vusk.cfg"); },
         false,
         {"Vusk EXCEPTION: '- config not loaded!'\nvusk.cfg: not found in {dir}" + in_dat + "\n"},
         nullptr},
        {"an effect of 16 bits, and no line for another",
         [](const std::string& d) {
             // Opened for reading and writing, because writing alone would empty the file.
             std::fstream f(d + "/pack/page.wav", std::ios::in | std::ios::out | std::ios::binary);
             // 12 bytes of RIFF header, 8 of chunk header and 14 of fmt fields come before the
             // bits, so their low byte lies at 34. The samples stay as they are; only the header
             // changes its claim.
             f.seekp(34);
             f.put(16);  // bits per sample
             std::string cfg = kConfig;
             // The erased length includes the \r\n, so no empty line is left behind.
             cfg.erase(cfg.find("!sound back"), std::string("!sound back back.wav\r\n").size());
             WriteText(d + "/pack/vusk.cfg", cfg);
         },
         false,
         {"Vusk EXCEPTION: '- error loading sfx! (samples have to be 8-bit mono wav)'\n"
          "page.wav: 16-bit mono PCM at 22,050 Hz: effects must be 8-bit mono\nvusk.cfg: no \"!sound back\" line\n"},
         nullptr},
        {"outro scene damaged",
         [](const std::string& d) { WriteText(d + "/pack/vuskspac.p3d", "not a scene"); },
         false,
         {"Vusk EXCEPTION: '- error loading 3d scene!'\nvuskspac.p3d: not a scene the outro can load\n"},
         "- no P3D-File!"},
        {"outro scene missing",
         [](const std::string& d) { fs::remove(d + "/pack/vuskspac.p3d"); },
         false,
         {"Vusk EXCEPTION: '- error loading 3d scene!'\nvuskspac.p3d: not found in {dir}" + in_dat + "\n"},
         "- file not found!"},
        {"camera path of another kind",
         [](const std::string& d) { WriteText(d + "/pack/vuskspac.pkf", "ZOKX"); },
         false,
         {"Vusk EXCEPTION: '- error loading 3d keyframes!'\nvuskspac.pkf: bad type! [ZOKX]\n"},
         "bad type! [ZOKX]"},
        {"camera path cut short",
         [](const std::string& d) { fs::resize_file(d + "/pack/vuskspac.pkf", 20); },
         false,
         {"Vusk EXCEPTION: '- error loading 3d keyframes!'\nvuskspac.pkf: keyframe file too short!\n"},
         "- keyframe file too short!"},
        {"camera path missing",
         [](const std::string& d) { fs::remove(d + "/pack/vuskspac.pkf"); },
         false,
         {"Vusk EXCEPTION: '- error loading 3d keyframes!'\nvuskspac.pkf: not found in {dir}" + in_dat + "\n"},
         nullptr},
        {"music missing",
         [](const std::string& d) { fs::remove(d + "/vusk.xm"); },
         false,
         {"Vusk EXCEPTION: '- error starting music!'\nvusk.xm: not found in {dir}\n"},
         nullptr},
        {"music no module",
         [](const std::string& d) { WriteText(d + "/vusk.xm", "just some words"); },
         false,
         {"Vusk EXCEPTION: '- error starting music!'\nvusk.xm: not a module format the player knows\n"},
         nullptr},
        {"a byte more in the topic's key: the topic has no articles",
         [](const std::string& d) {
             std::string cfg = kConfig;
             // Only the topic's key changes. The article's line still begins with `start`, so no
             // article matches `sXtart`. The 11 is the length of "topic start".
             cfg.replace(cfg.find("topic start"), 11, "topic sXtart");
             WriteText(d + "/pack/vusk.cfg", cfg);
         },
         true,
         {"Vusk EXCEPTION: 'Topic index not found!'\nvusk.cfg, line 5: the topic 'sXtart' has no articles: no line "
          "begins with 'sXtart'\n"},
         nullptr},
        {"an article over the size limit (a loose file wins over the member)",
         [](const std::string& d) {
             WriteText(d + "/hello.aua", "Hello");
             // resize_file needs an existing file, hence the short text written first. The shift
             // makes 70 MB, 73,400,320 bytes, without having to write them out.
             fs::resize_file(d + "/hello.aua", uintmax_t{70} << 20);
         },
         true,
         {"Vusk EXCEPTION: 'Can't load AUA!'\nhello.aua: 70 MB, articles may have at most 64 MB\n"},
         nullptr},
        {"article file missing",
         [](const std::string& d) { fs::remove(d + "/pack/hello.aua"); },
         true,
         {"Vusk EXCEPTION: 'Can't load AUA!'\nhello.aua: not found in {dir}" + in_dat + "\n"},
         nullptr},
        {"article with an unknown tag on its second line",
         [](const std::string& d) { WriteText(d + "/pack/hello.aua", "Hello,\r\nthis <blink>blinks.\r\n"); },
         true,
         {"hello.aua, line 2, page 1: *** AUA Exception: 'unknown tag 'blink'!'\n"},
         nullptr},
        {"article with a tag never closed",
         [](const std::string& d) { WriteText(d + "/pack/hello.aua", "Hello,\r\n\r\nthis <b is open"); },
         true,
         {"hello.aua, line 3, page 1: *** AUA Exception: 'tag not closed!'\n"},
         nullptr},
        {"a damaged font whose glyphs do not load: one box naming it, and the article is left",
         [](const std::string& d) {
             // The regular face is needed intact, as the article sets text in it before it reaches
             // the bold. An ASSERT inside a lambda leaves only the lambda, so after a failed copy
             // the row would still run.
             ASSERT_TRUE(support::CopyDejaVu("DejaVuSerif.ttf", d + "/serif.TTF"));
             ASSERT_TRUE(support::CopyDejaVu("DejaVuSerif-Bold.ttf", d + "/serifB.TTF"));
             // The old contents are read in full before WriteText opens, and so empties, the same
             // file.
             WriteText(d + "/serifB.TTF", FontWithTwoBytesLost(support::ReadFile(d + "/serifB.TTF")));
             // The tag `<b>` comes on the second line, which is the line the expected message
             // gives, and 'b' is the first letter set in bold.
             WriteText(d + "/pack/hello.aua", "Hello,\r\n<font serif>this is <b>bold</b> and more.\r\n");
         },
         true,
         {"hello.aua, line 2, page 1: *** AUA Exception: 'the font file 'serifB.TTF' is damaged: the outline does not "
          "load for 'b''\n"},
         nullptr},
        {"menu font over the size limit",
         [](const std::string& d) { fs::resize_file(d + "/verdana.TTF", uintmax_t{70} << 20); },
         false,
         {"*** AUA Exception: 'can't load font 'verdana' (bold=0, italic=0, file='verdana.TTF')! Could not load font: "
          "70 MB, fonts may have at most 64 MB'\n"},
         nullptr},
        {"menu font missing",
         [](const std::string& d) { fs::remove(d + "/verdana.TTF"); },
         false,
         {"*** AUA Exception: 'can't load font 'verdana' (bold=0, italic=0, file='verdana.TTF')! Could not load font: "
          "no such file'\nverdana.TTF: not found in {dir}" +
          in_dat + "\n"},
         nullptr},
        {"menu font a symlink to a system file",
         [](const std::string& d) {
             // A symlink cannot be created over an existing name, so the real font is removed
             // first.
             fs::remove(d + "/verdana.TTF");
             fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", d + "/verdana.TTF");
         },
         false,
         {"*** AUA Exception: 'can't load font 'verdana' (bold=0, italic=0, file='verdana.TTF')! Could not load font: "
          "a symlink to outside the magazine folder'\nverdana.TTF: a symlink to outside the magazine folder, which "
          "the magazine does not read\n"},
         nullptr},
        {"music a symlink out of the folder",
         [](const std::string& d) {
             // Moves the music one level up, into the suite's own folder. The link still leads to
             // a real module, so the refusal is about where it lies and not about a missing file.
             fs::rename(d + "/vusk.xm", d + "/../outside.xm");
             fs::create_symlink(d + "/../outside.xm", d + "/vusk.xm");
         },
         false,
         {"Vusk EXCEPTION: '- error starting music!'\nvusk.xm: a symlink to outside the magazine folder, which the "
          "magazine does not read\n"},
         nullptr},
        {"the archive cut short: said before any member is looked for",
         [](const std::string& d) {
             // Without the pack folder Run does not pack, so the archive written here stays in
             // place. The explicit length 16 keeps the zero bytes of the header, and 24 more bytes
             // make the 40. The expected end at 340 is 100 plus 3 entries of 80 bytes.
             fs::remove_all(d + "/pack");
             // The header says 3 entries at byte 100; the file ends at byte 40.
             WriteText(d + "/vusk.dat", std::string("VUSKPACK\x64\0\0\0\x03\0\0\0", 16) + std::string(24, 'x'));
         },
         false,
         {"vusk.dat is damaged or incomplete: its directory of 3 entries runs to byte 340, past the file's end at "
          "byte 40\n\nCopy or download the issue again."},
         "- vusk.dat is damaged or incomplete: its directory of 3 entries runs to byte 340, past the file's end at "
         "byte 40"},
        {"no magazine in any folder",
         [](const std::string& d) {
             // With nothing to pack there is neither vusk.dat nor vusk.cfg, and the loose files go
             // as well, so only the settings remain in the folder.
             fs::remove_all(d + "/pack");
             for (const char* f : {"verdana.TTF", "verdanaB.TTF", "vusk.xm"}) fs::remove(d + "/" + f);
         },
         false,
         {"No magazine found: none of these folders holds vusk.dat or vusk.cfg:\n\n{dir}\n"},
         nullptr},
    };
    for (const failure_case_t& c : cases) {
        // Adds the row's description to any failure message raised inside the loop.
        SCOPED_TRACE(c.what);
        FreshCopy();
        // Must come before Run, which packs whatever the damage has left.
        c.damage(dir);
        std::string out;
        const int status = Run(c.open_article, &out);
        // Read before CleanUp at the end of the loop, which resets the headless state.
        const auto& boxes = HeadlessMessageBoxes();
        EXPECT_EQ(status, c.boxes.empty() ? 0 : 1) << out;
        // A row that opens the article and then fails is in neither branch: its menu was drawn
        // before the box, so no fixed number of frames can be asked for.
        if (c.boxes.empty()) {
            EXPECT_GT(HeadlessPresentCalls(), 2);  // the menu, then the article's fade
        } else if (!c.open_article) {
            EXPECT_EQ(HeadlessPresentCalls(), 0);  // a failed start shows no menu
        }
        std::vector<std::string> shown;
        for (const headless_msgbox_t& b : boxes) {
            shown.push_back(b.text);
            EXPECT_EQ(b.title, "Error");
        }
        // Expanded only now, because the rows are written without knowing the temporary folder.
        std::vector<std::string> want;
        for (const std::string& b : c.boxes) want.push_back(Expand(b, dir));
        // `what` is a plain char pointer; the std::string makes this a comparison of the text
        // instead of the address.
        if (c.what == std::string("no magazine in any folder")) {
            // The folders after the working one are the test program's own.
            ASSERT_EQ(shown.size(), 1u);
            // rfind with position 0 can only match at the very start, so this tests for a prefix.
            EXPECT_EQ(shown[0].rfind(want[0], 0), 0u) << shown[0];
        } else {
            // Comparing the whole lists makes a missing, an extra or a reordered box fail alike.
            EXPECT_EQ(shown, want);
        }
        if (c.stdout_line) {
            // The newline put in front lets the first line of the output match too, and those on
            // both sides make it a match of a whole line, not of a part.
            EXPECT_NE(("\n" + out).find(std::string("\n") + c.stdout_line + "\n"), std::string::npos) << out;
        }
        // Done for each row, so the next one starts without resources or files of this one.
        CleanUp();
    }
}

}  // namespace
