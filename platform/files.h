// Files and folders as the data layer and the tools meet them, with the
// checks that keep outside data (magazines, archives, settings files) from
// steering the program: open only what is a regular file and never block on
// a pipe or a device, resolve real paths to tell whether a name stays inside
// a folder, list a folder, and create files below a folder without following
// a symlink that is already there. Paths use "/" between components.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a path names.
enum file_kind_t : int {
    FILE_MISSING = 0,  // nothing there (or a component on the way is missing)
    FILE_REGULAR,
    FILE_FOLDER,
    FILE_SYMLINK,     // only from FilesLinkInfo
    FILE_OTHER,       // a pipe, a device, a socket
    FILE_UNREADABLE,  // there, but it cannot be examined (rights, a symlink loop, ...)
};

struct file_info_t {
    file_kind_t kind;
    uint64_t size;  // bytes, for a regular file
};

// The path's kind and size, following symlinks.
file_info_t FilesInfo(const char* path);

// The same without following a symlink at the end of the path.
file_info_t FilesLinkInfo(const char* path);

// True when the regular file `path` has a run bit set (for its owner, its
// group or others). Never on Windows, where a file's type says whether it runs.
bool FilesRunnable(const char* path);

// Opens `path` for reading in binary mode when it is a regular file (after
// following symlinks). The open itself never waits: a named pipe or a device
// is refused, not opened. Returns FILE_REGULAR with *out set and *size the
// file's size; otherwise *out is null and the result says why: FILE_MISSING,
// FILE_FOLDER, FILE_OTHER or FILE_UNREADABLE.
file_kind_t FilesOpenRegular(const char* path, std::FILE** out, uint64_t* size = nullptr);

// The absolute path with every symlink, "." and ".." resolved; "" when the
// path does not exist or cannot be resolved.
std::string FilesRealPath(const char* path);

// True when real path `path` is `folder` or lies below it (both as returned
// by FilesRealPath).
bool FilesIsInside(const std::string& folder, const std::string& path);

// The names of the entries of folder `dir` ("" = the working directory),
// without "." and "..", in the order the system gives. False when the folder
// cannot be listed.
bool FilesListFolder(const char* dir, std::vector<std::string>* names);

// Creates the file `relpath` (components separated by "/", none empty, "."
// or "..") below the existing folder `folder` and opens it for writing in
// binary mode. Missing folders on the way are made one level at a time; a
// component that is a symlink or not a folder is refused, and so is a last
// component that is a symlink or anything but a regular file. An existing
// regular file is replaced only when `replace` is set. Returns the stream,
// or null with a short reason in *why ("a symlink is in the way at 'link'",
// "exists", the system's error text).
std::FILE* FilesCreateBelow(const char* folder, const char* relpath, bool replace, std::string* why);
