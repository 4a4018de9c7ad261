// Files and folders on a POSIX system: no-follow opens relative to folder
// descriptors, non-blocking opens checked with fstat, realpath.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

// Sorts paths into kinds and opens or creates files so that the final check falls on what was
// really opened. The look-ups and FilesOpenRegular share FromStat, which reads a stat result, or
// errno when the call failed. FilesCreateBelow walks its path one component at a time, holding a
// descriptor of the folder reached so far, so each step is relative to that folder. An fd_t owns
// each descriptor until a stream takes it over, so early returns close it. FilesIsInside only
// compares text and relies on both arguments coming from FilesRealPath.
file_info_t FromStat(int rc, const struct stat& st)
{
    // After a failure st was never filled in, so only errno may be read, and no other call may
    // come between the stat and this line.
    if (rc != 0) return {errno == ENOENT || errno == ENOTDIR ? FILE_MISSING : FILE_UNREADABLE, 0};
    if (S_ISREG(st.st_mode)) return {FILE_REGULAR, uint64_t(st.st_size)};
    if (S_ISDIR(st.st_mode)) return {FILE_FOLDER, 0};
    if (S_ISLNK(st.st_mode)) return {FILE_SYMLINK, 0};
    return {FILE_OTHER, 0};
}

// Closes a descriptor when it goes out of scope.
struct fd_t {
    int fd = -1;
    explicit fd_t(int f) : fd(f) {}
    fd_t(const fd_t&) = delete;
    fd_t& operator=(const fd_t&) = delete;
    ~fd_t()
    {
        if (fd >= 0) ::close(fd);
    }
    // Hands the descriptor to a new owner; the -1 left behind makes the destructor do nothing.
    int Release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

file_info_t FilesInfo(const char* path)
{
    struct stat st;
    const int rc = ::stat(path, &st);
    return FromStat(rc, st);
}

file_info_t FilesLinkInfo(const char* path)
{
    struct stat st;
    const int rc = ::lstat(path, &st);
    return FromStat(rc, st);
}

bool FilesRunnable(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

file_kind_t FilesOpenRegular(const char* path, std::FILE** out, uint64_t* size)
{
    *out = nullptr;
    // Look before opening: opening a device can have effects of its own.
    const file_info_t before = FilesInfo(path);
    if (before.kind != FILE_REGULAR) return before.kind;
    // Non-blocking, so that a pipe put there since the look cannot hold the
    // open; fstat then tells what was really opened.
    fd_t fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0) return errno == ENOENT || errno == ENOTDIR ? FILE_MISSING : FILE_UNREADABLE;
    struct stat st;
    const file_info_t info = FromStat(::fstat(fd.fd, &st), st);
    if (info.kind != FILE_REGULAR) return info.kind;
    // O_NONBLOCK was wanted for the open alone. It is cleared here, with the other status flags
    // kept, so that the stream reads in the ordinary blocking way.
    const int flags = ::fcntl(fd.fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return FILE_UNREADABLE;
    std::FILE* f = ::fdopen(fd.fd, "rb");
    if (!f) return FILE_UNREADABLE;
    // From a successful fdopen on, the stream owns the descriptor and fclose closes it. Without
    // the release it would be closed on return, under the caller's stream.
    fd.Release();
    *out = f;
    // The size comes from the fstat of the open file, not from the earlier look.
    if (size) *size = info.size;
    return FILE_REGULAR;
}

std::string FilesRealPath(const char* path)
{
    // Given a null buffer, realpath allocates the result, hence the free below.
    char* real = ::realpath(path, nullptr);
    if (!real) return {};
    std::string s = real;
    std::free(real);
    return s;
}

bool FilesIsInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    // A shared prefix is not enough: with folder "/a/b", path "/a/bc" passes the comparison, but
    // its character 4 is 'c', so it is outside, while "/a/b/c" has '/' there. The root "/" already
    // ends in the separator, so anything after it counts as inside.
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool FilesListFolder(const char* dir, std::vector<std::string>* names)
{
    DIR* d = ::opendir(*dir ? dir : ".");
    if (!d) return false;
    // Cleared only once the folder is open, so a failed call leaves the caller's list as it was.
    names->clear();
    while (const dirent* de = ::readdir(d))
        if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0) names->emplace_back(de->d_name);
    ::closedir(d);
    return true;
}

std::FILE* FilesCreateBelow(const char* folder, const char* relpath, bool replace, std::string* why)
{
    auto fail = [&](const std::string& reason) -> std::FILE* {
        *why = reason;
        return nullptr;
    };
    fd_t dir(::open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return fail(std::strerror(errno));
    std::string done;  // the components passed so far, for messages
    const char* p = relpath;
    // For "a/b.txt" the first pass takes "a", enters or makes it and moves p to "b.txt"; the
    // second finds no slash and creates the file.
    for (;;) {
        const char* slash = std::strchr(p, '/');
        const std::string part = slash ? std::string(p, slash) : std::string(p);
        // An empty part comes from an empty relpath, a leading or trailing slash, or "a//b".
        if (part.empty() || part == "." || part == "..") return fail("unsafe name");
        done += (done.empty() ? "" : "/") + part;
        struct stat st;
        const bool exists = ::fstatat(dir.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(st.st_mode)) return fail("a symlink is in the way at " + Quoted(done) + ", not followed");
        if (slash) {
            if (exists && !S_ISDIR(st.st_mode)) return fail(Quoted(done) + " is not a folder");
            // EEXIST is let through because someone may have made the folder since the look; the
            // open below decides whether it is usable.
            if (!exists && ::mkdirat(dir.fd, part.c_str(), 0777) != 0 && errno != EEXIST)
                return fail(std::strerror(errno));
            // No-follow: a symlink made there since the look is refused too.
            int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return fail(errno == ELOOP || errno == ENOTDIR ? "a symlink or file is in the way at " + Quoted(done)
                                                               : std::string(std::strerror(errno)));
            ::close(dir.Release());
            // The old folder is closed only after the next one was opened relative to it; dir then
            // owns the new descriptor.
            dir.fd = next;
            p = slash + 1;
            continue;
        }
        if (exists && !S_ISREG(st.st_mode)) return fail(Quoted(done) + " exists and is not a regular file");
        if (exists && !replace) return fail("exists");
        // An existing file is removed, not written through: another name
        // (a hard link) for the same file keeps its contents.
        if (exists && ::unlinkat(dir.fd, part.c_str(), 0) != 0) return fail(std::strerror(errno));
        // O_EXCL makes the open fail if anything has taken the name since the look or the removal,
        // so an existing file is never opened here.
        fd_t fd(::openat(dir.fd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.fd < 0) return fail(errno == EEXIST ? "appeared while writing" : std::strerror(errno));
        std::FILE* f = ::fdopen(fd.fd, "wb");
        if (!f) return fail(std::strerror(errno));
        fd.Release();
        return f;
    }
}
