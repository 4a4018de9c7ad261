/*
 * Reports that something changed in a folder, but not what. WatchOpen chooses inotify or a stored
 * snapshot, and a negative fd tells WatchChanged to compare snapshots. WatchClose must run at the
 * end to release the descriptor.
 */
#include "tools/folder_watch.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t LOOK_MS = 100;

// Every regular file's time and size.
std::map<std::string, std::pair<int64_t, uintmax_t>> Look(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<int64_t, uintmax_t>> files;
    std::error_code ec;
    // increment sets ec afresh, so a file that vanishes during the look does not end it.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto t = fs::last_write_time(it->path(), ec).time_since_epoch().count();
        files[it->path().filename().string()] = {int64_t(t), it->file_size(ec)};
    }
    return files;
}

}  // namespace

void WatchOpen(folder_watch_t* w, const std::string& dir)
{
    // Lets a watch be reopened on another folder without leaking its descriptor.
    WatchClose(w);
    w->dir = dir;
#if defined(__linux__)
    w->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->fd >= 0 &&
        inotify_add_watch(w->fd, dir.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_MODIFY) < 0) {
        close(w->fd);
        w->fd = -1;
    }
#endif
    if (w->fd < 0) {
        // The first snapshot is the baseline, so files already there are not reported as changes.
        w->seen = Look(dir);
        w->last_look = PlatformMillis();
    }
}

bool WatchChanged(folder_watch_t* w)
{
#if defined(__linux__)
    if (w->fd >= 0) {
        bool any = false;
        // The descriptor does not block, so the loop empties the queue and stops; many events make
        // one true.
        alignas(inotify_event) char buf[4096];
        while (read(w->fd, buf, sizeof buf) > 0) any = true;
        return any;
    }
#endif
    const uint32_t now = PlatformMillis();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 84 is 100 ms.
    if (now - w->last_look < LOOK_MS) return false;
    w->last_look = now;
    auto files = Look(w->dir);
    const bool changed = files != w->seen;
    w->seen = std::move(files);
    return changed;
}

void WatchClose(folder_watch_t* w)
{
#if defined(__linux__)
    if (w->fd >= 0) close(w->fd);
#endif
    w->fd = -1;
    w->seen.clear();
}
