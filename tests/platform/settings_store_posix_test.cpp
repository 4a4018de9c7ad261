#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test.
class SettingsStore : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        if (fs::exists(dir + "/vusk")) fs::permissions(dir + "/vusk", fs::perms::owner_all, ec);
        unsetenv("XDG_CONFIG_HOME");
    }
    void WriteFile(const std::string& text)
    {
        fs::create_directories(dir + "/vusk");
        std::ofstream(dir + "/vusk/settings.ini") << text;
    }
    std::string ReadFile() { return support::ReadFile(dir + "/vusk/settings.ini"); }
    support::temp_folder_t folder{"vusk-store"};
    std::string dir = folder.path().string();
};

TEST_F(SettingsStore, PathFollowsXdgConfigHomeThenHome)
{
    EXPECT_EQ(SettingsStorePath(), dir + "/vusk/settings.ini");
    setenv("XDG_CONFIG_HOME", "", 1);
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(SettingsStorePath(), std::string(home) + "/.config/vusk/settings.ini");
    }
}

TEST_F(SettingsStore, MissingFileReadsNothing)
{
    int32_t v = 77;
    EXPECT_EQ(SettingsStoreRead("bpp", &v), 0);
    EXPECT_EQ(v, 77);
}

TEST_F(SettingsStore, RoundTripCreatesFolderAndKeepsOtherLines)
{
    WriteFile("# my note\nother=5\nbpp=16\n");
    const settings_value_t values[] = {{"Show setup", 0}, {"bpp", 32}, {"windowed", 1}, {"sound", -1}};
    ASSERT_EQ(SettingsStoreWrite(values), 1);
    EXPECT_EQ(ReadFile(), "# my note\nother=5\nbpp=32\nShow setup=0\nwindowed=1\nsound=-1\n");
    for (const auto& sv : values) {
        int32_t v = 1234;
        ASSERT_EQ(SettingsStoreRead(sv.name, &v), 1) << sv.name;
        EXPECT_EQ(v, sv.value) << sv.name;
    }
    fs::remove_all(dir);
    ASSERT_EQ(SettingsStoreWrite(values), 1);  // the folders are made again
    EXPECT_EQ(ReadFile(), "Show setup=0\nbpp=32\nwindowed=1\nsound=-1\n");
}

TEST_F(SettingsStore, ParsesValuesLikeStoredNumbers)
{
    struct row_t {
        const char* line;
        int found;
        int32_t value;
    };
    const row_t rows[] = {
        {"bpp=24", 1, 24},         // out of range for the program, kept as read
        {"  bpp =  16  ", 1, 16},  // blanks around name and value
        {"bpp=16\r", 1, 16},       // written on another system
        {"bpp=0x20", 1, 32},
        {"bpp=-5", 1, -5},
        {"bpp=4294967295", 1, -1},  // the bit pattern of a 32-bit value
        {"bpp=4294967296", 0, 0},   // does not fit 32 bits
        {"bpp=12abc", 0, 0},        // garbage after the number
        {"bpp=", 0, 0},
        {"bpp", 0, 0},
        {"BPP=16", 0, 0},  // names are exact
        {"bpp=99999999999999999999999", 0, 0},
    };
    for (const row_t& r : rows) {
        WriteFile(std::string(r.line) + "\n");
        int32_t v = 0;
        EXPECT_EQ(SettingsStoreRead("bpp", &v), r.found) << r.line;
        if (r.found) {
            EXPECT_EQ(v, r.value) << r.line;
        }
    }
    WriteFile("bpp=16\nbpp=32");  // the last line wins, with or without a line break
    int32_t v = 0;
    EXPECT_EQ(SettingsStoreRead("bpp", &v), 1);
    EXPECT_EQ(v, 32);
    WriteFile(std::string("\0\xff\xfe=\n", 5) + "sound=0\n");  // binary junk before
    EXPECT_EQ(SettingsStoreRead("sound", &v), 1);
    EXPECT_EQ(v, 0);
}

// Each way a save fails: nothing stored changes, the reason names the place,
// and the look before a save says the same without leaving anything behind.
TEST_F(SettingsStore, FailedWriteChangesNothingAndSaysWhere)
{
    const std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    struct row_t {
        const char* what;
        std::function<void()> make;
        std::string why;      // the start of the reason
        bool looks_writable;  // what the look before a save finds
    } rows[] = {
        {"the file system refuses the bytes (a file size limit)",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit one{1, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &one);
         },
         dir + "/vusk: File too large", true},
        {"XDG_CONFIG_HOME names a file", [&] { setenv("XDG_CONFIG_HOME", file.c_str(), 1); },
         file + "/vusk: Not a directory", false},
        {"a folder where nothing can be made", [] { setenv("XDG_CONFIG_HOME", "/proc", 1); }, "/proc/vusk: ", false},
        {"neither XDG_CONFIG_HOME nor HOME",
         [] {
             unsetenv("XDG_CONFIG_HOME");
             unsetenv("HOME");
         },
         "neither XDG_CONFIG_HOME nor HOME is set", false},
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        WriteFile("bpp=16\n");
        r.make();
        std::string looked, why;
        EXPECT_EQ(SettingsStoreWritable(&looked), r.looks_writable ? 1 : 0);
        const settings_value_t values[] = {{"bpp", 32}};
        EXPECT_EQ(SettingsStoreWrite(values, &why), 0);
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        if (!home.empty()) setenv("HOME", home.c_str(), 1);
        EXPECT_EQ(why.rfind(r.why, 0), 0u) << why;
        if (!r.looks_writable) {
            EXPECT_EQ(looked, why);
        }
        EXPECT_EQ(ReadFile(), "bpp=16\n");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir + "/vusk")) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
    }
    // The look leaves no folder it made.
    fs::remove_all(dir + "/vusk");
    std::string why;
    EXPECT_EQ(SettingsStoreWritable(&why), 1) << why;
    EXPECT_FALSE(fs::exists(dir + "/vusk"));
}

// Files the store cannot read whole: the defaults stay, nothing waits, and
// START's values are read back at the next start; the old file is kept aside
// when it was not read whole.
TEST_F(SettingsStore, DamagedFilesNeverLoseWhatIsChosen)
{
    const std::string path = dir + "/vusk/settings.ini";
    const size_t limit = 1024 * 1024;
    // Over the limit: "bpp=32" straddles the first MiB and must not be read
    // as a cut "bpp=3"; the lines before it count.
    std::string big = "bpp=16\n# ";
    big += std::string(limit - 3 - big.size() - 1, 'x') + "\nbpp=32\n" + std::string(2 * limit, '#') + "\n";
    struct row_t {
        const char* what;
        std::function<void()> make;
        int found;  // SettingsStoreRead("bpp") before the write
        int32_t value;
        bool kept_aside;  // settings.ini.bak afterwards
    } rows[] = {
        {"big", [&] { WriteFile(big); }, 1, 16, true},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 0, 0, true},
        {"folder", [&] { fs::create_directories(path); }, 0, 0, true},
        {"unreadable (symlink loop)", [&] { fs::create_symlink("settings.ini", path); }, 0, 0, true},
        {"unreadable (no rights)",
         [&] {
             WriteFile("bpp=16\n");
             fs::permissions(path, fs::perms::none);
         },
         geteuid() == 0 ? 1 : 0, 16, geteuid() != 0},  // root reads it anyway
        {"dangling symlink", [&] { fs::create_symlink("gone.ini", path); }, 0, 0, false},
        {"lines kept", [&] { WriteFile("# note\nbpp=24\nother=1\n"); }, 1, 24, false},
    };
    const settings_value_t values[] = {{"Show setup", 0}, {"bpp", 32}, {"windowed", 1}, {"sound", 0}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(dir + "/vusk");
        fs::create_directories(dir + "/vusk");
        r.make();
        // A read that waits is a failure; the pipe is then opened once to let it go.
        auto read = std::async(std::launch::async, [] {
            int32_t v = -7;
            const int found = SettingsStoreRead("bpp", &v);
            return std::make_pair(found, v);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waits";
            std::ofstream(path) << "";
        }
        const auto [found, v] = read.get();
        EXPECT_EQ(found, r.found);
        if (r.found) {
            EXPECT_EQ(v, r.value);
        }
        ASSERT_EQ(SettingsStoreWrite(values), 1);
        for (const auto& sv : values) {
            int32_t back = 1234;
            EXPECT_EQ(SettingsStoreRead(sv.name, &back), 1) << sv.name;
            EXPECT_EQ(back, sv.value) << sv.name;
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(path + ".bak")), r.kept_aside);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    }
    // The kept lines of a file read whole.
    EXPECT_EQ(ReadFile(), "# note\nbpp=32\nother=1\nShow setup=0\nwindowed=1\nsound=0\n");
    // A folder with contents in the place of the copy kept aside cannot be
    // replaced: the write fails and nothing changes.
    fs::create_directories(path + ".bak/inside");
    fs::remove(path);
    fs::create_directories(path);
    EXPECT_EQ(SettingsStoreWrite(values), 0);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_directory(path + ".bak/inside"));
}

// Programs that save at once: every save is kept until a later one replaces
// it whole, and a reader at the same time always finds every value.
TEST_F(SettingsStore, ProgramsSavingAtOnceLoseNothingButToTheLastWriter)
{
    constexpr int SAVES = 300;
    const char* const names[] = {"Show setup", "bpp", "windowed", "sound"};
    for (int writers : {2, 4}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        fs::remove_all(dir + "/vusk");
        WriteFile("# kept\nShow setup=-1\nbpp=-1\nwindowed=-1\nsound=-1\n");
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // A writer: every value of save i is w * 100000 + i.
                int failed = 0;
                for (int i = 0; i < SAVES; ++i) {
                    const int32_t token = w * 100000 + i;
                    const settings_value_t values[] = {
                        {names[0], token}, {names[1], token}, {names[2], token}, {names[3], token}};
                    failed += SettingsStoreWrite(values) ? 0 : 1;
                }
                _exit(failed > 0 ? 1 : 0);
            }
            children.push_back(pid);
        }
        // The reader, while they write.
        int reads = 0, missing = 0, running = writers;
        std::vector<int> status(size_t(writers), -1);
        while (running > 0) {
            for (const char* name : names) {
                int32_t v;
                missing += SettingsStoreRead(name, &v) ? 0 : 1;
                ++reads;
            }
            for (size_t w = 0; w < children.size(); ++w) {
                int st = 0;
                if (status[w] == -1 && waitpid(children[w], &st, WNOHANG) == children[w]) {
                    status[w] = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
                    --running;
                }
            }
        }
        for (int st : status) EXPECT_EQ(st, 0) << "a writer's save failed";
        EXPECT_EQ(missing, 0) << "of " << reads << " reads";
        // The last save of one writer, whole, and the other line kept.
        const std::string text = ReadFile();
        bool one_last_save = false;
        for (int w = 0; w < writers; ++w) {
            const std::string t = std::to_string(w * 100000 + SAVES - 1);
            one_last_save = one_last_save || text == "# kept\nShow setup=" + t + "\nbpp=" + t + "\nwindowed=" + t +
                                                         "\nsound=" + t + "\n";
        }
        EXPECT_TRUE(one_last_save) << text;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir + "/vusk")) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
    }
}

TEST_F(SettingsStore, UnusableConfigFolderFailsCleanly)
{
    // XDG_CONFIG_HOME names a file: nothing can be created below it.
    const std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    const settings_value_t values[] = {{"bpp", 32}};
    EXPECT_EQ(SettingsStoreWrite(values), 0);
    int32_t v = 9;
    EXPECT_EQ(SettingsStoreRead("bpp", &v), 0);
    EXPECT_EQ(v, 9);
}

}  // namespace
