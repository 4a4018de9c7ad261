// Files and folders on Windows: the same checks through std::filesystem and
// the wide-character C library, names crossing as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/text_win.h"

namespace fs = std::filesystem;

namespace {

// Magazine names are UTF-8, or Latin-1 where they are not valid UTF-8.
fs::path PathOf(const char* text) { return fs::path(WideFromText(*text ? text : ".")); }

// "" for a name that is not valid UTF-16 (it cannot be named back anyway).
std::string TextOf(const fs::path& path)
{
    // The conversion throws for a name it cannot express in UTF-8. The generic form uses "/"
    // between components, which FilesIsInside depends on.
    try {
        const std::u8string u = path.generic_u8string();
        return std::string(u.begin(), u.end());
    } catch (const std::exception&) {
        return {};
    }
}

file_info_t FromStatus(const fs::path& path, const fs::file_status& st, const std::error_code& ec)
{
    // A missing name can also set ec, so an error counts as unreadable only when neither its code
    // nor the status type says that nothing is there.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
        st.type() != fs::file_type::not_found)
        return {FILE_UNREADABLE, 0};
    switch (st.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
        return {FILE_MISSING, 0};
    case fs::file_type::regular: {
        std::error_code size_ec;
        // A file whose size cannot be read is still reported as regular, with size 0.
        const uintmax_t size = fs::file_size(path, size_ec);
        return {FILE_REGULAR, size_ec ? 0 : uint64_t(size)};
    }
    case fs::file_type::directory:
        return {FILE_FOLDER, 0};
    case fs::file_type::symlink:
        return {FILE_SYMLINK, 0};
    default:
        return {FILE_OTHER, 0};
    }
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

file_info_t FilesInfo(const char* path)
{
    std::error_code ec;
    const fs::path p = PathOf(path);
    // FromStatus takes ec by reference, so it sees what the status call wrote, whatever the order
    // in which the arguments are evaluated.
    return FromStatus(p, fs::status(p, ec), ec);
}

file_info_t FilesLinkInfo(const char* path)
{
    std::error_code ec;
    const fs::path p = PathOf(path);
    // symlink_status examines the link itself, which is how FILE_SYMLINK can come out of
    // FromStatus.
    return FromStatus(p, fs::symlink_status(p, ec), ec);
}

bool FilesRunnable(const char*) { return false; }

file_kind_t FilesOpenRegular(const char* path, std::FILE** out, uint64_t* size)
{
    *out = nullptr;
    const file_info_t info = FilesInfo(path);
    if (info.kind != FILE_REGULAR) return info.kind;
    std::FILE* f = _wfopen(PathOf(path).c_str(), L"rb");
    // The file can vanish between the look and the open, so ENOENT is still reported as missing.
    if (!f) return errno == ENOENT ? FILE_MISSING : FILE_UNREADABLE;
    *out = f;
    // This size was taken by the look before the open.
    if (size) *size = info.size;
    return FILE_REGULAR;
}

std::string FilesRealPath(const char* path)
{
    std::error_code ec;
    // canonical needs the whole path to exist and sets ec otherwise, which gives the empty result.
    const fs::path real = fs::canonical(PathOf(path), ec);
    return ec ? std::string() : TextOf(real);
}

bool FilesIsInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    // The character after the prefix must be a separator: for folder "C:/a", the path "C:/ab" has
    // 'b' at index 4 and is outside, while "C:/a/b" is inside. A drive root such as "C:/" already
    // ends in one. The comparison is byte for byte, so letter case counts.
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool FilesListFolder(const char* dir, std::vector<std::string>* names)
{
    std::error_code ec;
    // The iterator leaves out "." and ".." by itself, so no filter is needed in the loop; a
    // default-constructed iterator marks the end.
    fs::directory_iterator it(PathOf(dir), ec), end;
    if (ec) return false;
    names->clear();
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        // An entry whose name TextOf cannot convert is listed as an empty string, so the count
        // still matches the folder.
        names->push_back(TextOf(it->path().filename()));
    }
    return true;
}

std::FILE* FilesCreateBelow(const char* folder, const char* relpath, bool replace, std::string* why)
{
    auto fail = [&](const std::string& reason) -> std::FILE* {
        *why = reason;
        return nullptr;
    };
    fs::path dir = PathOf(folder);
    std::string done;  // the components passed so far, for messages
    const char* p = relpath;
    // Each pass handles one component: for "a/b.txt" the first makes or enters "a" and extends
    // dir, the second creates "b.txt" in it.
    for (;;) {
        const char* slash = std::strchr(p, '/');
        const std::string part = slash ? std::string(p, slash) : std::string(p);
        // A drive ("C:x") or a stream ("x:y") would lead elsewhere on Windows.
        if (part.empty() || part == "." || part == ".." || part.find_first_of(":\\") != std::string::npos)
            return fail("unsafe name");
        done += (done.empty() ? "" : "/") + part;
        // The part is neither empty nor split by a separator or a drive here, so appending it goes
        // down exactly one level. An empty one would have become "." in PathOf.
        const fs::path here = dir / PathOf(part.c_str());
        std::error_code ec;
        // The status of the name itself, not of a link's target; otherwise the symlink test below
        // could never be true.
        const fs::file_status st = fs::symlink_status(here, ec);
        const bool exists = fs::exists(st);
        if (exists && fs::is_symlink(st)) return fail("a symlink is in the way at " + Quoted(done) + ", not followed");
        if (slash) {
            if (exists && !fs::is_directory(st)) return fail(Quoted(done) + " is not a folder");
            // create_directory also returns false, without an error, when the folder already
            // exists, for instance because it was made since the look. Only false together with an
            // error is a failure.
            if (!exists && !fs::create_directory(here, ec) && ec) return fail(ec.message());
            dir = here;
            p = slash + 1;
            continue;
        }
        if (exists && !fs::is_regular_file(st)) return fail(Quoted(done) + " exists and is not a regular file");
        if (exists && !replace) return fail("exists");
        if (exists && !fs::remove(here, ec)) return fail(ec.message());
        // _O_EXCL with _O_CREAT refuses a name that has been taken since the look or the removal,
        // which gives the EEXIST message below. _O_BINARY keeps line ends from being translated.
        const int fd = _wopen(here.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) return fail(errno == EEXIST ? "appeared while writing" : std::string(std::strerror(errno)));
        std::FILE* f = _fdopen(fd, "wb");
        if (!f) {
            // Until _fdopen succeeds the descriptor belongs to this function and has to be closed
            // by hand; afterwards the stream owns it.
            _close(fd);
            return fail(std::strerror(errno));
        }
        return f;
    }
}
