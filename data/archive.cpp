#include "data/archive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/bytes.h"
#include "data/lzrw3.h"
#include "data/stackheap.h"
#include "platform/files.h"

// The handle. Kind 1 reads a member's bytes from memory, kind 2 passes every
// call on to the loose file's own stream.
struct pFILE {
    int kind;
    std::FILE* stream;       // kind 2: own stream; kind 1: the archive's stream
    uint32_t member_offset;  // kind 1: data offset in the archive file
    uint8_t* data;           // kind 1: size bytes and a zero byte, owned
    char name[56];           // the name it was opened with, cut to 55 characters
    std::size_t position;    // kind 1: 0 .. size
    std::size_t size;        // kind 1: the member's length
    uint32_t method;         // kind 1: how the member is stored (raw access needs 0)
    unsigned generation;     // kind 1: which archive open the member came from
};

namespace {

constexpr int KIND_MEMBER = 1;
constexpr int KIND_LOOSE = 2;
constexpr std::size_t ARCHIVE_NAME_MAX = 128;
constexpr std::size_t PATH_MAX_LEN = 255;  // folder + name
constexpr std::size_t FOLDER_MAX = 32;

// Searched in this order for loose files; the working directory first.
constexpr char folders[][FOLDER_MAX] = {
    "", "tex/", "lens/", "spher2c/", "misc/", "spher/", "spherc/", "phong/", "hellenvc/", "hellenv/", "env/", "vtx/",
};

char archive_name[ARCHIVE_NAME_MAX] = "data.cr";
bool archive_opened = false;
std::FILE* archive_stream = nullptr;  // null: the archive is absent
uint64_t archive_file_size = 0;
archive_entry_t* directory = nullptr;  // entry_count records from the stack heap
int entry_count = 0;
unsigned archive_generation = 0;

// An entry with this problem has no usable name: lookups pass over it.
constexpr const char* NAME_NOT_TERMINATED = "name not terminated";
constexpr const char* BEYOND_END = "data beyond end of file";

// Why the archive file is not whole, for its reader; empty while it is (or
// while there is none).
std::string archive_damage;

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void CopyCut(char* to, std::size_t to_size, const char* from)
{
    std::size_t n = std::strlen(from);
    if (n >= to_size) n = to_size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

void CloseArchive()
{
    if (archive_stream) std::fclose(archive_stream);
    archive_stream = nullptr;
    StackheapFree(directory);
    directory = nullptr;
    entry_count = 0;
    archive_file_size = 0;
    archive_damage.clear();
}

void NoteDamage(const std::string& what)
{
    archive_damage = std::string(archive_name) + " is damaged or incomplete: " + what;
}

// The first member whose bytes run past the file's end, and how many more
// do: a file cut short loses its last members.
void NoteMembersPastEnd(const archive_entry_t* entries, uint32_t count, uint64_t file_size)
{
    const archive_entry_t* first = nullptr;
    uint32_t more = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].problem != BEYOND_END) continue;
        if (first)
            ++more;
        else
            first = &entries[i];
    }
    if (!first) return;
    const uint64_t stored = first->method == ARCHIVE_LZRW3 ? first->packed_size : first->size;
    std::string what = "member " + std::string(first->name) + " runs to byte " +
                       std::to_string(uint64_t(first->offset) + stored) + ", past the file's end at byte " +
                       std::to_string(file_size);
    if (more) what += " (and " + std::to_string(more) + (more == 1 ? " more member)" : " more members)");
    NoteDamage(what);
}

// Decodes one 80-byte directory record and says what, if anything, keeps it
// from opening.
void DecodeEntry(std::span<const uint8_t, ARCHIVE_ENTRY_SIZE> raw, archive_entry_t* e)
{
    byte_reader_t rd{raw};
    e->offset = rd.U32();
    e->method = rd.U32();
    e->packed_size = rd.U32();
    e->size = rd.U32();
    rd.Take(e->name, ARCHIVE_NAME_SIZE);
    e->problem = nullptr;
    if (!std::memchr(e->name, 0, ARCHIVE_NAME_SIZE)) {
        e->name[ARCHIVE_NAME_SIZE - 1] = 0;
        e->problem = NAME_NOT_TERMINATED;
        return;
    }
    const uint64_t stored = e->method == ARCHIVE_LZRW3 ? e->packed_size : e->size;
    if (e->method != ARCHIVE_STORED && e->method != ARCHIVE_LZRW3)
        e->problem = "unknown method";
    else if (uint64_t(e->offset) + stored > archive_file_size)
        e->problem = BEYOND_END;
    else if (e->method == ARCHIVE_LZRW3 && e->packed_size < LZRW3_HEADER_SIZE)
        e->problem = "packed block too short";
    else if (e->method == ARCHIVE_LZRW3 && e->size > Lzrw3MaxDecoded(e->packed_size))
        e->problem = "size larger than its block can hold";
}

int FindNoCase(const char* name, char* path_out, std::size_t path_size, bool contained);

// Opens the archive once: any fault leaves it absent.
void OpenArchive()
{
    CloseArchive();
    archive_opened = true;
    ++archive_generation;

    // Only a regular file: a pipe or a device in its place would hold the start.
    std::FILE* f = nullptr;
    char found[PATH_MAX_LEN + 1];
    if (FilesOpenRegular(archive_name, &f) == FILE_MISSING && FindNoCase(archive_name, found, sizeof found, false))
        FilesOpenRegular(found, &f);  // "VUSK.DAT" from a system that ignores case
    if (!f) return;
    uint8_t header[ARCHIVE_HEADER_SIZE];
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (end >= 0 && uint64_t(end) < sizeof header)
        NoteDamage(std::to_string(end) + " bytes, fewer than an archive's header of " + std::to_string(sizeof header));
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        return;
    }
    archive_file_size = uint64_t(end);
    byte_reader_t rd{header};
    rd.Skip(8);  // not read
    const uint32_t dir_offset = rd.U32();
    const uint32_t count = rd.U32();
    const uint64_t dir_end = uint64_t(dir_offset) + uint64_t(count) * ARCHIVE_ENTRY_SIZE;
    // The directory must lie inside the file, behind the header: this also
    // caps the count, so a damaged header cannot ask for a huge allocation.
    if (count > 0 && dir_offset < ARCHIVE_HEADER_SIZE)
        NoteDamage("its header puts the directory at byte " + std::to_string(dir_offset) +
                   ", inside the header: not an archive's header");
    else if (count > INT_MAX || dir_end > archive_file_size)
        NoteDamage("its directory of " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
                   " runs to byte " + std::to_string(dir_end) + ", past the file's end at byte " +
                   std::to_string(archive_file_size));
    if (!archive_damage.empty()) {
        std::fclose(f);
        archive_file_size = 0;
        return;
    }
    archive_entry_t* entries = nullptr;
    if (count > 0) {
        entries = static_cast<archive_entry_t*>(StackheapAlloc(sizeof(archive_entry_t) * count));
        if (!entries || std::fseek(f, long(dir_offset), SEEK_SET) != 0) {
            StackheapFree(entries);
            std::fclose(f);
            archive_file_size = 0;
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t raw[ARCHIVE_ENTRY_SIZE];
            if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
                StackheapFree(entries);
                std::fclose(f);
                archive_file_size = 0;
                return;
            }
            DecodeEntry(raw, &entries[i]);
        }
    }
    NoteMembersPastEnd(entries, count, archive_file_size);
    archive_stream = f;
    directory = entries;
    entry_count = int(count);
}

void EnsureArchive()
{
    if (!archive_opened) OpenArchive();
}

pFILE* NewHandle(const char* name)
{
    void* mem = StackheapAlloc(sizeof(pFILE));
    if (!mem) return nullptr;
    pFILE* f = new (mem) pFILE{};
    CopyCut(f->name, sizeof f->name, name);
    return f;
}

pFILE* OpenMember(int index, const char* name)
{
    const archive_entry_t& e = directory[index];
    if (e.problem || std::fseek(archive_stream, long(e.offset), SEEK_SET) != 0) return nullptr;
    uint8_t* bytes = nullptr;
    if (e.method == ARCHIVE_STORED) {
        bytes = static_cast<uint8_t*>(StackheapAlloc(std::size_t(e.size) + 1));
        if (!bytes) return nullptr;
        if (std::fread(bytes, 1, e.size, archive_stream) != e.size) {
            StackheapFree(bytes);
            return nullptr;
        }
    } else {
        auto* packed = static_cast<uint8_t*>(StackheapAlloc(e.packed_size));
        if (!packed) return nullptr;
        if (std::fread(packed, 1, e.packed_size, archive_stream) == e.packed_size)
            bytes = UnpackBlock(packed, e.packed_size, e.size);
        StackheapFree(packed);
        if (!bytes) return nullptr;
    }
    // Lets the text parsers scan a member as a zero-terminated string.
    bytes[e.size] = 0;

    pFILE* f = NewHandle(name);
    if (!f) {
        StackheapFree(bytes);
        return nullptr;
    }
    f->kind = KIND_MEMBER;
    f->stream = archive_stream;
    f->member_offset = e.offset;
    f->data = bytes;
    f->size = e.size;
    f->method = e.method;
    f->generation = archive_generation;
    return f;
}

bool IsWriteMode(const char* mode) { return mode[0] == 'w' || mode[0] == 'a'; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name that may be used as a path below the working directory: relative,
// without a ".." component.
bool IsContainedName(const char* name)
{
    if (!*name || IsSeparator(name[0])) return false;
    for (const char* p = name; *p;) {
        const char* q = p;
        while (*q && !IsSeparator(*q)) ++q;
        if (q - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *q ? q + 1 : q;
    }
    return true;
}

// ---- loose-file lookup ----------------------------------------------------
// What lookups learn is kept while a load is marked (pfbeginload), and
// otherwise for the length of one lookup: the names of each folder listed,
// the result of each name resolved, and the working directory's real path.
// So a folder is listed at most once per load (or per lookup), never once per
// spelling or per search folder, and a name found missing is not searched for
// again during a load.

struct listing_t {
    std::string dir;  // as resolved on disk, "" = the working directory
    bool listed;      // false: the folder could not be listed
    std::vector<std::string> names;
};

int lookup_depth = 0;
std::vector<listing_t> listings;
std::unordered_map<std::string, std::string> resolved;  // name asked for -> path found, "" = none
std::string folder_real;                                // real path of the working directory
bool folder_real_known = false;
uint64_t listings_made = 0;

void ClearLookupCache()
{
    listings.clear();
    resolved.clear();
    folder_real.clear();
    folder_real_known = false;
}

// Marks one lookup: what it learns is dropped at its end unless a load is marked.
struct lookup_scope_t {
    lookup_scope_t() { ++lookup_depth; }
    ~lookup_scope_t()
    {
        if (--lookup_depth == 0) ClearLookupCache();
    }
    lookup_scope_t(const lookup_scope_t&) = delete;
    lookup_scope_t& operator=(const lookup_scope_t&) = delete;
};

const listing_t& Listing(const char* dir)
{
    for (const listing_t& l : listings)
        if (l.dir == dir) return l;
    listing_t l{dir, false, {}};
    l.listed = FilesListFolder(dir, &l.names);
    ++listings_made;
    listings.push_back(std::move(l));
    return listings.back();
}

bool crossed_link = false;  // the resolution under way passed a symlink

bool IsKind(const char* path, bool want_dir)
{
    file_kind_t kind = FilesLinkInfo(path).kind;
    if (kind == FILE_SYMLINK) {
        crossed_link = true;
        kind = FilesInfo(path).kind;
    }
    return kind == (want_dir ? FILE_FOLDER : FILE_REGULAR);
}

struct path_part_t {
    const char* text;  // not zero-terminated
    std::size_t len;
};

// Resolves parts[i..count) below path[0..len): each component is tried as
// written first, then in its other spellings from the folder's listing in
// byte order, backing up when a spelling leads nowhere. On success path holds
// the whole path.
bool ResolveParts(char* path, std::size_t len, const path_part_t* parts, std::size_t count, std::size_t i,
                  std::size_t* out_len)
{
    if (i == count) {
        *out_len = len;
        return true;
    }
    const path_part_t& part = parts[i];
    const bool want_dir = i + 1 < count;
    const std::size_t at = i ? len + 1 : len;
    const std::string wanted(part.text, part.len);

    auto attempt = [&](const std::string& spelling) {
        if (i) path[len] = '/';
        std::memcpy(path + at, spelling.c_str(), part.len + 1);
        return IsKind(path, want_dir) && ResolveParts(path, at + part.len, parts, count, i + 1, out_len);
    };
    if (attempt(wanted)) return true;
    path[len] = 0;
    std::vector<std::string> others;
    for (const std::string& name : Listing(path).names)
        if (name != wanted && SameNoCase(name, wanted)) others.push_back(name);
    std::sort(others.begin(), others.end());
    for (const std::string& spelling : others)
        if (attempt(spelling)) return true;
    return false;
}

// True when the file found at `path` lies inside the working directory by
// its real path: a symlink there may point anywhere.
bool StaysInside(const char* path)
{
    if (!folder_real_known) {
        folder_real = FilesRealPath(".");
        folder_real_known = true;
    }
    const std::string real = FilesRealPath(path);
    return !real.empty() && FilesIsInside(folder_real, real);
}

// FindFileNoCase; `contained` adds the real-path test (magazine data), which
// the archive's own name, given by the program, does not need.
int FindNoCase(const char* name, char* path_out, std::size_t path_size, bool contained)
{
    if (!name || !IsContainedName(name)) return 0;
    const std::size_t name_len = std::strlen(name);
    if (name_len > PATH_MAX_LEN || IsSeparator(name[name_len - 1]))
        return 0;  // too long, or a trailing separator naming a folder

    lookup_scope_t scope;
    std::string key = contained ? std::string(name) : std::string("\0", 1) + name;
    auto known = resolved.find(key);
    if (known == resolved.end()) {
        // The components, "." and empty ones dropped.
        path_part_t parts[PATH_MAX_LEN / 2 + 1];
        std::size_t count = 0;
        for (const char* p = name; *p;) {
            const char* q = p;
            while (*q && !IsSeparator(*q)) ++q;
            const std::size_t n = std::size_t(q - p);
            if (n && !(n == 1 && p[0] == '.')) parts[count++] = {p, n};
            p = *q ? q + 1 : q;
        }
        // Found components have the requested lengths, so the path is never
        // longer than the name.
        char path[PATH_MAX_LEN + 1];
        path[0] = 0;
        std::size_t len = 0;
        std::string found;
        // Without a symlink on the way, a name without ".." stays inside.
        crossed_link = false;
        if (count > 0 && ResolveParts(path, 0, parts, count, 0, &len) &&
            (!contained || !crossed_link || StaysInside(path)))
            found.assign(path, len);
        known = resolved.emplace(std::move(key), std::move(found)).first;
    }
    const std::string& found = known->second;
    if (found.empty() || found.size() + 1 > path_size) return 0;
    std::memcpy(path_out, found.c_str(), found.size() + 1);
    return 1;
}

// Clamps base + offset to lo .. hi without overflow.
std::size_t ClampedAdd(std::size_t base, long offset, std::size_t hi)
{
    if (offset < 0) {
        const unsigned long back = 0ul - static_cast<unsigned long>(offset);
        return back >= base ? 0 : std::min(base - back, hi);
    }
    const unsigned long ahead = static_cast<unsigned long>(offset);
    return ahead >= hi || base >= hi - ahead ? hi : base + ahead;
}

}  // namespace

int pfsetarchive(const char* name)
{
    // A longer name would open some other file under its first 127 bytes.
    if (!name || std::strlen(name) >= ARCHIVE_NAME_MAX) name = "";
    CopyCut(archive_name, sizeof archive_name, name);
    OpenArchive();
    return archive_stream ? 1 : 0;
}

pFILE* pfopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    EnsureArchive();

    if (IsContainedName(name)) {
        lookup_scope_t scope;
        // Reading never waits on what was put under a data file's name.
        const bool plain_read = mode[0] == 'r' && !std::strchr(mode, '+');
        for (const char* folder : folders) {
            char path[PATH_MAX_LEN + 1];
            const int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
            if (n < 0 || std::size_t(n) > PATH_MAX_LEN) continue;
            char found[PATH_MAX_LEN + 1];
            std::FILE* stream = nullptr;
            if (FindFileNoCase(path, found, sizeof found)) {
                if (plain_read)
                    FilesOpenRegular(found, &stream);
                else
                    stream = std::fopen(found, mode);
            } else if (IsWriteMode(mode)) {
                stream = std::fopen(path, mode);
            }
            if (!plain_read) ClearLookupCache();  // the write may have made a name that was missing
            if (!stream) continue;
            pFILE* f = NewHandle(name);
            if (!f) {
                std::fclose(stream);
                return nullptr;
            }
            f->kind = KIND_LOOSE;
            f->stream = stream;
            return f;
        }
    }

    if (!archive_stream) return nullptr;
    for (int i = 0; i < entry_count; ++i) {
        const archive_entry_t& e = directory[i];
        if (e.problem == NAME_NOT_TERMINATED || !SameNoCase(name, e.name)) continue;
        if (!SameNoCase(mode, "rb")) return nullptr;
        return OpenMember(i, name);
    }
    return nullptr;
}

std::size_t pfread(void* dst, std::size_t size, std::size_t count, pFILE* f)
{
    if (f->kind == KIND_LOOSE) return std::fread(dst, size, count, f->stream);
    if (f->position >= f->size || size == 0) return 0;
    const std::size_t left = f->size - f->position;
    // size x count may overflow; cut the count first.
    const std::size_t n = count > left / size ? left : size * count;
    std::memcpy(dst, f->data + f->position, n);
    f->position += n;
    return n / size;
}

int pfgetc(pFILE* f)
{
    if (f->kind == KIND_LOOSE) return std::fgetc(f->stream);
    if (f->position >= f->size) return 0;
    return f->data[f->position++];
}

int pfseek(pFILE* f, long offset, int origin)
{
    if (f->kind == KIND_LOOSE) return std::fseek(f->stream, offset, origin);
    // Origins 0 and 1 stop on the last byte; only origin 2 reaches the end.
    const std::size_t last = f->size ? f->size - 1 : 0;
    switch (origin) {
    case SEEK_SET:
        f->position = ClampedAdd(0, offset, last);
        return 1;
    case SEEK_CUR:
        f->position = ClampedAdd(f->position, offset, last);
        return 1;
    case SEEK_END:
        f->position = ClampedAdd(f->size, offset, f->size);
        return 1;
    default:
        return 0;
    }
}

long pftell(pFILE* f)
{
    if (f->kind == KIND_LOOSE) return std::ftell(f->stream);
    return long(f->position);
}

int pfeof(pFILE* f)
{
    if (f->kind == KIND_LOOSE) return std::feof(f->stream);
    return f->position >= f->size ? 1 : 0;
}

std::size_t pfscanword(pFILE* f, char* out, std::size_t out_size)
{
    constexpr int DELIMITER_MAX = 32;  // bytes 0..32 separate words
    std::size_t full = 0, stored = 0;
    auto keep = [&](int c) {
        if (stored + 1 < out_size) out[stored++] = char(c);
        ++full;
    };
    if (f->kind == KIND_LOOSE) {
        int c;
        do c = std::fgetc(f->stream);
        while (c != EOF && c <= DELIMITER_MAX);
        while (c != EOF && c > DELIMITER_MAX) {
            keep(c);
            c = std::fgetc(f->stream);
        }
        if (c != EOF) std::ungetc(c, f->stream);
    } else {
        while (f->position < f->size && f->data[f->position] <= DELIMITER_MAX) ++f->position;
        while (f->position < f->size && f->data[f->position] > DELIMITER_MAX) keep(f->data[f->position++]);
    }
    if (out_size) out[stored] = 0;
    return full;
}

int pfclose(pFILE* f)
{
    if (!f) return 0;
    int result = 1;
    if (f->kind == KIND_LOOSE)
        result = std::fclose(f->stream);
    else
        StackheapFree(f->data);
    f->~pFILE();
    StackheapFree(f);
    return result;
}

std::FILE* pfstream(pFILE* f)
{
    if (f->kind == KIND_LOOSE) return std::fseek(f->stream, 0, SEEK_SET) == 0 ? f->stream : nullptr;
    if (f->method != ARCHIVE_STORED || f->generation != archive_generation || !archive_stream) return nullptr;
    return std::fseek(archive_stream, long(f->member_offset), SEEK_SET) == 0 ? archive_stream : nullptr;
}

const uint8_t* pfmemory(pFILE* f) { return f->kind == KIND_MEMBER ? f->data : nullptr; }

const std::string& pfarchivedamage()
{
    EnsureArchive();
    return archive_damage;
}

int pfarchivecount()
{
    EnsureArchive();
    return archive_stream ? entry_count : 0;
}

int pfarchiveentry(int index, archive_entry_t* out)
{
    if (index < 0 || index >= pfarchivecount()) return 0;
    *out = directory[index];
    return 1;
}

pFILE* pfopenmember(int index)
{
    if (index < 0 || index >= pfarchivecount()) return nullptr;
    return OpenMember(index, directory[index].name);
}

int FindFileNoCase(const char* name, char* path_out, std::size_t path_size)
{
    return FindNoCase(name, path_out, path_size, true);
}

void pfbeginload() { ++lookup_depth; }

void pfendload()
{
    if (lookup_depth > 0 && --lookup_depth == 0) ClearLookupCache();
}

uint64_t pffolderlistings() { return listings_made; }

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAZ(a[i]) != LowerAZ(b[i])) return false;
    return true;
}

namespace {

constexpr int WALK_DEPTH = 8;  // folders below the working directory
constexpr std::size_t WALK_ENTRIES = 100000;

void WalkOutside(const std::string& dir, const std::string& top, int depth, std::size_t* seen,
                 std::vector<std::string>* out)
{
    std::vector<std::string> names;
    if (!FilesListFolder(dir.c_str(), &names)) return;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (++*seen > WALK_ENTRIES) return;
        const std::string path = dir.empty() ? name : dir + "/" + name;
        const file_kind_t kind = FilesLinkInfo(path.c_str()).kind;
        if (kind == FILE_SYMLINK) {
            const std::string real = FilesRealPath(path.c_str());
            if (!real.empty() && !FilesIsInside(top, real))
                out->push_back(FilesInfo(path.c_str()).kind == FILE_FOLDER ? path + "/" : path);
        } else if (kind == FILE_FOLDER && depth < WALK_DEPTH) {
            WalkOutside(path, top, depth + 1, seen, out);
        }
    }
}

}  // namespace

std::vector<std::string> LooseFilesOutside()
{
    std::vector<std::string> out;
    const std::string top = FilesRealPath(".");
    std::size_t seen = 0;
    if (!top.empty()) WalkOutside("", top, 0, &seen, &out);
    return out;
}
