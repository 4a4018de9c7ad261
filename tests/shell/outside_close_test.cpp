// The real program under a virtual display of its own, its window closed
// from outside as a user's tools and a window manager do it: it must end
// through its own shutdown, with status 0, or 1 when the display went away,
// never by an abort. Needs Xvfb and xdotool (skipped without them) and the
// sample issue (cmake --build build --target magazine).
#include <gtest/gtest.h>

// Windows: the Windows program is closed from outside by scripts/test-windows.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Starts `argv` with `env`, its standard output and error into `out_file`
// (or inherited when empty), in folder `cwd` (or here when empty).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_file,
            const std::string& cwd = "")
{
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::string program = argv[0];
    if (!cwd.empty()) {
        // posix_spawn has no working folder before glibc 2.29's extension:
        // go through the shell's cd, the arguments passed as positional ones.
        args.insert(args.begin(), {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                   const_cast<char*>("cd \"$0\" && exec \"$@\""), const_cast<char*>(cwd.c_str())});
        program = "/bin/sh";
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status, -2 for a signal (an abort), -1 when still running after
// `seconds` (the process is then killed).
int WaitFor(pid_t pid, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

using support::ReadFile;

class OutsideClose : public testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        program = fs::absolute("../../vusk");
        sample = fs::absolute("../../magazine");
        if (!fs::exists(program) || !fs::exists(sample / "vusk.dat"))
            GTEST_SKIP() << "needs the program and the sample issue built";
        ASSERT_TRUE(folder.made());
        fs::create_directories(dir + "/vusk");
        std::ofstream(dir + "/vusk/settings.ini") << "Show setup=0\nbpp=32\nwindowed=1\nsound=0\n";
        // A sanitizer build of the program: the desktop's D-Bus client (SDL's
        // video start) and the GL driver keep memory they allocated to the
        // end, which leak checking would count against the program's status.
        // Only those two are let pass; the full stack is needed to name the
        // driver's frames. Ignored by a normal build.
        std::ofstream(dir + "/lsan.supp") << "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
    }
    void TearDown() override { StopXvfb(); }

public:  // for the table's actions
    // A display of its own: Xvfb picks a free number and writes it to a pipe.
    void StartXvfb()
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     {}, dir + "/xvfb.log");
        close(fds[1]);
        ASSERT_GT(xvfb, 0);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << ReadFile(dir + "/xvfb.log");
        display = ":" + number;
    }
    void StopXvfb()
    {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            WaitFor(xvfb, 10);
        }
        xvfb = 0;
    }
    std::vector<std::string> Env() const
    {
        std::vector<std::string> env = {"DISPLAY=" + display,
                                        "XDG_CONFIG_HOME=" + dir,
                                        "SDL_AUDIODRIVER=dummy",
                                        "HOME=" + dir,
                                        "ASAN_OPTIONS=fast_unwind_on_malloc=0:abort_on_error=1",
                                        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + dir + "/lsan.supp"};
        if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
        return env;
    }
    // Runs xdotool on the display; the first line of its standard output
    // (the first window found), trimmed, or all of it.
    std::string Xdotool(const std::vector<std::string>& args, bool all_lines = false)
    {
        std::vector<std::string> argv = {"timeout", "30", "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = dir + "/xdotool.out";
        const pid_t pid = Spawn(argv, Env(), out);
        EXPECT_GE(WaitFor(pid, 40), 0);
        std::string text = ReadFile(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return all_lines ? text : text.substr(0, text.find('\n'));
    }
    // The window's position on the desktop, "x,y".
    std::string Position(const std::string& window)
    {
        const std::string geometry = Xdotool({"getwindowgeometry", window}, true);
        const size_t at = geometry.find("Position: ");
        if (at == std::string::npos) return geometry;
        const size_t from = at + 10;
        return geometry.substr(from, geometry.find(' ', from) - from);
    }
    support::temp_folder_t folder{"vusk-outside"};
    std::string dir = folder.path().string(), display;
    fs::path program, sample;
    pid_t xvfb = 0;
};

TEST_F(OutsideClose, EndsThroughShutdownWithStatusZeroOrOneForALostDisplay)
{
    struct row_t {
        const char* what;
        std::vector<std::string> args;  // after the program's name
        const char* window;             // the window to act on
        std::function<void(OutsideClose&, const std::string& window)> act;
        int status;
    };
    const auto destroy = [](OutsideClose& t, const std::string& w) { t.Xdotool({"windowclose", w}); };
    const row_t rows[] = {
        {"menu, window destroyed", {}, "^Vusk$", destroy, 0},
        {"outro, window destroyed",
         {},
         "^Vusk$",
         [](OutsideClose& t, const std::string& w) {
             t.Xdotool({"windowfocus", "--sync", w});
             t.Xdotool({"key", "Escape"});
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
             t.Xdotool({"windowclose", w});
         },
         0},
        {"setup dialog, window destroyed", {"x"}, "^Vusk Config$", destroy, 0},
        {"menu, connection killed",
         {},
         "^Vusk$",
         [](OutsideClose& t, const std::string& w) {
             t.Xdotool({"windowkill", w});
         },
         1},
        {"menu, display gone", {}, "^Vusk$", [](OutsideClose& t, const std::string&) { t.StopXvfb(); }, 1},
    };
    for (const row_t& r : rows) {
        StartXvfb();
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string out = dir + "/vusk.out";
        const pid_t pid = Spawn(argv, Env(), out, sample.string());
        ASSERT_GT(pid, 0);
        // Acted on once it shows, as a user can (a window destroyed before SDL
        // maps it is closed as lost too, but only a slow build gets there).
        const std::string window = Xdotool({"search", "--sync", "--onlyvisible", "--name", r.window});
        ASSERT_FALSE(window.empty()) << r.what << ": no window\n" << ReadFile(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loop is running
        r.act(*this, window);
        const int status = WaitFor(pid, 30);
        const std::string said = ReadFile(out);
        EXPECT_EQ(status, r.status) << r.what << "\n" << said;
        EXPECT_EQ(said.find("terminate called"), std::string::npos) << r.what;
        EXPECT_EQ(said.find("X Error"), std::string::npos) << r.what << "\n" << said;
        StopXvfb();
    }
}

// A process's /proc/PID/stat line ("" when it is gone): read as a stream,
// as /proc gives its files no size.
std::string ProcStat(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    return line;
}

// The processes whose parent is `pid` and that still run (ended ones not yet
// reaped left out), from /proc.
std::vector<pid_t> RunningChildren(pid_t pid)
{
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string stat = ProcStat(e.path().filename().string());
        const size_t end = stat.rfind(')');  // the name may hold anything
        if (end == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == pid && state != 'Z')
            found.push_back(std::stoi(e.path().filename().string()));
    }
    return found;
}

// TERM, INT and HUP end the program as its close box does on every screen,
// and a second signal ends it at once; an error box on screen goes with the
// program, however it ends.
TEST_F(OutsideClose, EndSignalsEndEveryScreenAndTakeTheBoxAlong)
{
    const std::string settings = "Show setup=0\nbpp=32\nwindowed=1\nsound=0\n";
    const std::string broken = dir + "/broken";  // no music: an error box once the display is open
    fs::copy(sample, broken, fs::copy_options::recursive);
    fs::remove(broken + "/vusk.xm");
    struct row_t {
        const char* what;
        std::vector<std::string> args;  // after the program's name
        std::string folder;
        const char* window;             // waited for, then the keys go to it; null: an error box
        std::vector<const char*> keys;  // before the signals
        std::vector<int> signals;
        int status;  // -2: ended by a signal
    };
    const row_t rows[] = {
        {"setup dialog, TERM", {"x"}, sample.string(), "^Vusk Config$", {}, {SIGTERM}, 0},
        {"menu, TERM", {}, sample.string(), "^Vusk$", {}, {SIGTERM}, 0},
        {"article page, INT", {}, sample.string(), "^Vusk$", {"Return", "Right"}, {SIGINT}, 0},
        {"outro, HUP", {}, sample.string(), "^Vusk$", {"Escape"}, {SIGHUP}, 0},
        {"menu, TERM then INT", {}, sample.string(), "^Vusk$", {}, {SIGTERM, SIGINT}, -2},
        {"error box, TERM", {}, broken, nullptr, {}, {SIGTERM}, 1},
        {"error box, KILL", {}, broken, nullptr, {}, {SIGKILL}, -2},
    };
    for (const row_t& r : rows) {
        StartXvfb();
        std::ofstream(dir + "/vusk/settings.ini") << settings;
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string out = dir + "/vusk.out";
        const pid_t pid = Spawn(argv, Env(), out, r.folder);
        ASSERT_GT(pid, 0);
        std::vector<pid_t> box;
        if (r.window) {
            const std::string window = Xdotool({"search", "--sync", "--onlyvisible", "--name", r.window});
            ASSERT_FALSE(window.empty()) << r.what << ": no window\n" << ReadFile(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!r.keys.empty()) Xdotool({"windowfocus", "--sync", window});
            for (const char* key : r.keys) {
                Xdotool({"key", key});
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        } else {
            // The box is a process of its own (SDL's on X11): its parent's child.
            for (int i = 0; i < 300 && box.empty(); i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                box = RunningChildren(pid);
            }
            ASSERT_FALSE(box.empty()) << r.what << ": no box\n" << ReadFile(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (const int sig : r.signals) kill(pid, sig);
        const int status = WaitFor(pid, 30);
        const std::string said = ReadFile(out);
        EXPECT_EQ(status, r.status) << r.what << "\n" << said;
        EXPECT_EQ(ReadFile(dir + "/vusk/settings.ini"), settings) << r.what;  // Cancel, or START long ago
        // Gone, or ended and not yet reaped (its new parent may never reap).
        const auto ended = [](pid_t child) {
            const std::string stat = ProcStat(std::to_string(child));
            return stat.empty() || stat.find(") Z") != std::string::npos;
        };
        for (const pid_t child : box) {
            for (int i = 0; i < 100 && !ended(child); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(ended(child)) << r.what << ": the box stayed";
        }
        if (!box.empty() && status == 1) {
            EXPECT_NE(said.find("vusk.xm: not found"), std::string::npos) << r.what << ": the box's text\n" << said;
        }
        StopXvfb();
    }
}

// The setup dialog as a user without a mouse meets it, through the real
// keyboard: the keys come through the window system's own translation (Shift
// included), and the caption drags the window.
TEST_F(OutsideClose, TheSetupDialogByKeyboardAndItsCaption)
{
    fs::remove(dir + "/vusk/settings.ini");  // the first start: the dialog shows
    StartXvfb();
    const std::string out = dir + "/vusk.out";
    const pid_t pid = Spawn({program.string()}, Env(), out, sample.string());
    ASSERT_GT(pid, 0);
    const std::string dialog = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Vusk Config$"});
    ASSERT_FALSE(dialog.empty()) << ReadFile(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"windowfocus", "--sync", dialog});

    // Dragged by the caption 10 pixels below its left end, by (-100, -80).
    const std::string before = Position(dialog);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(before.c_str(), "%d,%d", &x, &y), 2) << before;
    Xdotool({"mousemove", std::to_string(x + 60), std::to_string(y + 10), "mousedown", "1"});
    Xdotool({"mousemove", std::to_string(x + 10), std::to_string(y - 30)});
    Xdotool({"mousemove", std::to_string(x - 40), std::to_string(y - 70), "mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Position(dialog), std::to_string(x - 100) + "," + std::to_string(y - 80));

    // Tab, Tab: the display mode; Down: "In a window"; Tab: Sound (the
    // colours are greyed now), Space unticks it; Tab, Space: "Show config
    // at startup" unticked; Shift+Tab back to Sound, Space ticks it again;
    // Enter: START.
    for (const char* key : {"Tab", "Tab", "Down", "Tab", "space", "Tab", "space", "shift+Tab", "space", "Return"}) {
        Xdotool({"key", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string window = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Vusk$"});
    ASSERT_FALSE(window.empty()) << "START opened no magazine\n" << ReadFile(out);
    EXPECT_EQ(ReadFile(dir + "/vusk/settings.ini"), "Show setup=0\nbpp=32\nwindowed=1\nsound=1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"windowclose", window});
    EXPECT_EQ(WaitFor(pid, 30), 0) << ReadFile(out);
    StopXvfb();
}

}  // namespace

#endif  // _WIN32
