// Settings kept as "name=value" lines. The file is outside input: it is read
// only when it is a regular file (a pipe or a device in its place is never
// opened, so it cannot hold the start), at most its first MAX_FILE_BYTES in
// whole lines, and every line is parsed defensively: anything that is not a
// well-formed number counts as missing. Writing keeps the other lines of a
// file that was read whole; a file that was not (too large, unreadable, not a
// regular file) is kept beside as settings.ini.bak and a fresh one written,
// so what START stores is always what the next start reads.
#include "platform/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr size_t MAX_FILE_BYTES = 1024 * 1024;  // a settings file is a few lines
constexpr int SHORT_READ_TRIES = 5;             // readings of a file that came short
constexpr int SHORT_READ_PAUSE_MS = 2;          // between them
constexpr int TEMP_NAME_TRIES = 100;            // unique names tried for the new file

// How the settings file was found.
enum store_state_t {
    STORE_MISSING,     // no file: start afresh
    STORE_WHOLE,       // read whole
    STORE_CUT,         // larger than MAX_FILE_BYTES: its first lines were read
    STORE_UNREADABLE,  // not a regular file, or it cannot be read
};

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config";
    return {};
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A decimal or 0x-hexadecimal number that fits 32 bits (signed, or unsigned
// as the bit pattern of a 32-bit value, as the registry would keep it).
bool ParseNumber(std::string_view s, int32_t* out)
{
    if (s.empty() || s.size() > 32) return false;
    const std::string text(s);
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    *out = int32_t(uint32_t(int64_t(v)));
    return true;
}

// One reading of the file: all of it, or of a larger file the lines that end
// within the first MAX_FILE_BYTES. *short_read when fewer bytes came than
// the file had when it was opened: someone was changing it in place.
store_state_t ReadOnce(const std::string& path, std::string* data, bool* short_read)
{
    data->clear();
    *short_read = false;
    std::FILE* f = nullptr;
    uint64_t size = 0;
    const file_kind_t kind = FilesOpenRegular(path.c_str(), &f, &size);
    if (kind == FILE_MISSING) return STORE_MISSING;
    if (kind != FILE_REGULAR) return STORE_UNREADABLE;
    // As much as the file holds (a byte more tells one that grew since), at
    // most one byte past the limit.
    size_t n = 0;
    size_t room = size < MAX_FILE_BYTES ? size_t(size) + 1 : MAX_FILE_BYTES + 1;
    for (;;) {
        data->resize(room);
        n += std::fread(data->data() + n, 1, room - n, f);
        if (n < room || room > MAX_FILE_BYTES) break;
        room = std::min(2 * room, MAX_FILE_BYTES + 1);
    }
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        data->clear();
        return STORE_UNREADABLE;
    }
    *short_read = n < std::min<uint64_t>(size, MAX_FILE_BYTES);
    data->resize(n);
    if (n <= MAX_FILE_BYTES) return STORE_WHOLE;
    const size_t last_break = data->rfind('\n', MAX_FILE_BYTES - 1);
    data->resize(last_break == std::string::npos ? 0 : last_break + 1);
    return STORE_CUT;
}

// Reads the file's text. Writers of this program replace the file whole, so
// a read never meets half of one; a file shorter than it said is being
// written in place by something else and is read again, a few times.
store_state_t ReadStore(const std::string& path, std::string* data)
{
    store_state_t state = STORE_MISSING;
    bool short_read = false;
    for (int attempt = 0; attempt < SHORT_READ_TRIES; ++attempt) {
        state = ReadOnce(path, data, &short_read);
        if (!short_read) break;
        PlatformSleep(SHORT_READ_PAUSE_MS);
    }
    return state;
}

std::vector<std::string_view> Lines(std::string_view data)
{
    std::vector<std::string_view> lines;
    while (!data.empty()) {
        const size_t nl = data.find('\n');
        lines.push_back(data.substr(0, nl));
        if (nl == std::string_view::npos) break;
        data.remove_prefix(nl + 1);
    }
    return lines;
}

// Splits "name = value"; false when the line has no '='.
bool SplitLine(std::string_view line, std::string_view* name, std::string_view* value)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *name = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

// Makes the folder and those on the way; the ones it made are added to
// *made (outermost first) when `made` is given. On failure *why says which
// folder and why.
bool MakeDirs(const std::string& dir, std::string* why, std::vector<std::string>* made = nullptr)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0700) == 0) {
                if (made) made->push_back(part);
            } else if (errno != EEXIST) {
                *why = part + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    if (FilesInfo(dir.c_str()).kind != FILE_FOLDER) {
        *why = dir + ": not a folder";
        return false;
    }
    return true;
}

// A name for the new file that no other writer uses: the process, a count
// and a clock, tried until one is free (the create refuses a name taken).
std::FILE* CreateTemp(const std::string& dir, const std::string& file, std::string* temp, std::string* why)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        const std::string name = file + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + "-" +
                                 std::to_string(PlatformMillis() % 100000) + ".new";
        std::FILE* f = FilesCreateBelow(dir.c_str(), name.c_str(), false, why);
        if (f) {
            *temp = dir + "/" + name;
            return f;
        }
        if (*why != "exists" && *why != "appeared while writing") {
            *why = dir + ": " + *why;
            return nullptr;
        }
    }
    *why = dir + ": no free name for a new file";
    return nullptr;
}

std::string NoFolder() { return "neither XDG_CONFIG_HOME nor HOME is set"; }

}  // namespace

std::string SettingsStorePath()
{
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/vusk/settings.ini";
}

int SettingsParse(std::string_view text, const char* name, int32_t* value)
{
    if (!name) return 0;
    int found = 0;
    for (std::string_view line : Lines(text)) {
        std::string_view key, number;
        int32_t v;
        if (SplitLine(line, &key, &number) && key == name && ParseNumber(number, &v)) {
            *value = v;
            found = 1;
        }
    }
    return found;
}

int SettingsStoreRead(const char* name, int32_t* value)
{
    const std::string path = SettingsStorePath();
    std::string data;
    if (path.empty() || !name) return 0;
    const store_state_t state = ReadStore(path, &data);
    if (state != STORE_WHOLE && state != STORE_CUT) return 0;
    return SettingsParse(data, name, value);
}

int SettingsStoreWrite(std::span<const settings_value_t> values, std::string* why)
{
    std::string reason;
    why = why ? why : &reason;
    why->clear();
    const std::string path = SettingsStorePath();
    if (path.empty()) {
        *why = NoFolder();
        return 0;
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDirs(dir, why)) return 0;
    std::string old;
    // A file not read whole is kept aside, and the new one holds the values alone.
    const store_state_t state = ReadStore(path, &old);
    const bool keep_aside = state == STORE_CUT || state == STORE_UNREADABLE;
    if (keep_aside) old.clear();

    std::string out;
    std::vector<bool> written(values.size(), false);
    for (std::string_view line : Lines(old)) {
        std::string_view key, text;
        bool replaced = false;
        if (SplitLine(line, &key, &text)) {
            for (size_t i = 0; i < values.size(); ++i) {
                if (key == values[i].name) {
                    if (!written[i]) out += std::string(values[i].name) + "=" + std::to_string(values[i].value) + "\n";
                    written[i] = true;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced && !Trim(line).empty()) out += std::string(line) + "\n";
    }
    for (size_t i = 0; i < values.size(); ++i)
        if (!written[i]) out += std::string(values[i].name) + "=" + std::to_string(values[i].value) + "\n";

    // Written beside the file under a name of this writer's own (never
    // through a symlink there), then renamed over it in one step: another
    // program saving at the same time neither removes this one's file nor
    // has a reader see it half written. The last rename wins.
    std::string temp;
    FILE* f = CreateTemp(dir, path.substr(dir.size() + 1), &temp, why);
    if (!f) return 0;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size() && std::fflush(f) == 0;
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        *why = dir + ": " + std::strerror(ok ? errno : write_errno);
        std::remove(temp.c_str());
        return 0;
    }
    const std::string aside = path + ".bak";
    if (keep_aside) {
        // An older copy kept aside makes room (a folder cannot replace a file).
        const file_kind_t old_aside = FilesLinkInfo(aside.c_str()).kind;
        if (old_aside == FILE_REGULAR || old_aside == FILE_SYMLINK) std::remove(aside.c_str());
        if (std::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            *why = aside + ": " + std::strerror(errno);
            std::remove(temp.c_str());
            return 0;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        *why = path + ": " + std::strerror(errno);
        if (keep_aside) std::rename(aside.c_str(), path.c_str());
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}

int SettingsStoreWritable(std::string* why)
{
    why->clear();
    const std::string path = SettingsStorePath();
    if (path.empty()) {
        *why = NoFolder();
        return 0;
    }
    // As a save would: the folders, a new file in the last. What the look
    // made is taken away again.
    const std::string dir = path.substr(0, path.rfind('/'));
    std::vector<std::string> made;
    bool ok = MakeDirs(dir, why, &made);
    if (ok) {
        std::string temp;
        std::FILE* f = CreateTemp(dir, path.substr(dir.size() + 1), &temp, why);
        ok = f != nullptr;
        if (f) {
            std::fclose(f);
            std::remove(temp.c_str());
        }
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    return ok ? 1 : 0;
}
