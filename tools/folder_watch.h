// Notice of changes to the files of one folder (not its sub-folders): inotify
// on Linux, elsewhere a look at every file's time and size each 100 ms.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct folder_watch_t {
    std::string dir;
    int fd = -1;  // inotify, -1 when the timed look is used
    uint32_t last_look = 0;
    std::map<std::string, std::pair<int64_t, uintmax_t>> seen;  // file -> (time, size)
};

// Starts watching `dir`. Always succeeds: without inotify the timed look serves.
void WatchOpen(folder_watch_t* w, const std::string& dir);
// True when a file was written, created, renamed or removed since the last
// call. Never waits.
bool WatchChanged(folder_watch_t* w);
void WatchClose(folder_watch_t* w);
