// Packed data archive: every data file of the magazine is opened by name
// through these calls. A name is looked for first as a loose file (the working
// directory, then the fixed sub-folders "tex/", "lens/", ... in order), then as
// a member of the archive file. Members are read into memory whole when opened
// (LZRW3 members are decoded), so every later read, byte read and seek is a
// memory operation; loose files are read through their own stdio stream.
//
// Archive file, little-endian: a 16-byte header (8 bytes not read, directory
// offset u32, entry count u32), then anywhere in the file the directory of
// entry count x 80-byte entries (data offset, method, packed size, size: u32
// each; name: 64 bytes, zero-terminated). Method 0 = stored, 3 = one LZRW3 block
// of packed size bytes that decodes to exactly size bytes.
//
// Main thread only. The archive's stream is shared by every member handle and
// by the raw stream readers; each of them seeks before reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// An open data file. Allocated by pfopen from the stack heap and owned by the
// caller until pfclose. The record is private to the archive module.
struct pFILE;

// Sizes of the archive file's records, in bytes.
constexpr std::size_t ARCHIVE_HEADER_SIZE = 16;
constexpr std::size_t ARCHIVE_ENTRY_SIZE = 80;
constexpr std::size_t ARCHIVE_NAME_SIZE = 64;  // name field, zero included
constexpr uint32_t ARCHIVE_STORED = 0;         // method: bytes stored as they are
constexpr uint32_t ARCHIVE_LZRW3 = 3;          // method: one LZRW3 block

// One directory entry as read from the archive file (fields decoded from
// little-endian). `name` is always zero-terminated here; `problem` is null for
// a sound entry, otherwise a short reason why the member cannot be opened
// ("name not terminated", "unknown method", "data beyond end of file", ...).
struct archive_entry_t {
    uint32_t offset;       // file offset of the member's stored bytes
    uint32_t method;       // ARCHIVE_STORED or ARCHIVE_LZRW3 (others are refused)
    uint32_t packed_size;  // stored bytes of a method-3 member
    uint32_t size;         // the member's length as readers see it
    char name[ARCHIVE_NAME_SIZE];
    const char* problem;  // static text or null; not owned
};

// Sets the archive's file name (at most 127 characters; a longer name leaves
// the archive absent rather than open a file of its first 127) and opens it, closing
// an archive opened before (raw stream access of members still open from the
// old archive then yields null). A missing, truncated or inconsistent archive
// (header or directory cut short, an entry count the file cannot hold) counts
// as absent: only loose files open then. Returns 1 when the archive is
// present, 0 when absent. A relative name that does not open as written is
// looked up with FindFileNoCase. Until it is called, the first pfopen opens
// "data.cr" once.
int pfsetarchive(const char* name);

// Opens a data file for reading. `mode` is a stdio mode text; loose files open
// with any mode fopen accepts, archive members only with "rb" (letters compared
// without regard to A-Z case). The loose-file lookup uses FindFileNoCase for
// each folder, so it ignores A-Z case and never leaves the working directory;
// a writing mode ("w"/"a") that finds no file creates folder + name in the
// first folder whose open succeeds. Member names are compared ignoring A-Z case,
// every other byte exactly. Returns null when nothing opens, the member is
// damaged, or memory runs out; nothing is reported.
pFILE* pfopen(const char* name, const char* mode);

// Reads up to `count` elements of `size` bytes into `dst` (which must hold
// size x count bytes). Returns the number of whole elements read; at a
// member's end a partial element is still copied and counted in the position.
std::size_t pfread(void* dst, std::size_t size, std::size_t count, pFILE* f);

// The next byte as 0..255. At the end: 0 for a member, -1 (EOF) for a loose
// file.
int pfgetc(pFILE* f);

// Moves the read position; origin 0 = start, 1 = current, 2 = end (SEEK_SET,
// SEEK_CUR, SEEK_END). Member: the new position is clamped to 0 .. size - 1 for
// origins 0 and 1 and to 0 .. size for origin 2 (only origin 2 reaches the end
// itself); returns 1, or 0 for another origin (position unchanged). Loose file:
// fseek's result (0 on success).
int pfseek(pFILE* f, long offset, int origin);

// The current read position in bytes from the start of the file.
long pftell(pFILE* f);

// Non-zero at the end: for a member when position >= size; for a loose file
// when a read has hit the end of the stream (feof).
int pfeof(pFILE* f);

// Reads one word: skips bytes of code 0 to 32 (white space and control
// bytes), then takes the bytes up to the next byte of code 0 to 32 or the end
// of the file. At most out_size - 1 bytes are stored, zero-terminated; the
// rest of a longer word is skipped. The byte after the word stays unread.
// Returns the word's full length (more than out_size - 1 when it was cut),
// 0 when no word is left (out then holds ""). out_size 0 stores nothing.
// This replaces the stdio "%s" scan, which could not be given the target size.
std::size_t pfscanword(pFILE* f, char* out, std::size_t out_size);

// Closes the file and releases the handle (and a member's bytes). Returns 1
// for a member, fclose's result for a loose file. Null is ignored (returns 0).
int pfclose(pFILE* f);

// Raw stream access for readers that need a stdio stream of their own (the
// JPEG decoder): seeks the stream to where the file's bytes begin and returns
// it. For a loose file its own stream at offset 0; for a stored member the
// archive's stream at the member's data offset (reading past the member's end
// reads on into the archive file). Null for an LZRW3 member (its stream bytes
// are the packed block), or when the archive was reopened since the open. The
// stream stays owned by the handle or the archive: never close it. The next
// archive open or raw access moves its position.
std::FILE* pfstream(pFILE* f);

// A member's bytes in memory: size bytes followed by one zero byte (so a text
// member can be scanned as a zero-terminated string), owned by the handle until
// pfclose. Null for a loose file.
const uint8_t* pfmemory(pFILE* f);

// Why the archive file is not whole, for the message that stops a start-up
// (and lint's): "NAME is damaged or incomplete: " and what gives it away, with
// the byte counts: a file shorter than the header, a header whose directory
// lies inside it, a directory that runs past the file's end (the archive is
// then absent), or members that do (named, the first of them; those do not
// open). Empty for a whole archive and for none at all.
const std::string& pfarchivedamage();

// The open archive's directory, for tools: the number of entries (0 when the
// archive is absent), and entry `index` copied to *out (returns 0 when the
// index is out of range).
int pfarchivecount();
int pfarchiveentry(int index, archive_entry_t* out);

// Opens archive entry `index` directly, skipping the loose-file lookup (for
// tools that extract members). Null when the index is out of range or the
// member cannot be read (see pfopen).
pFILE* pfopenmember(int index);

// Case-insensitive loose-file lookup relative to the working directory. `name`
// is a relative path whose components are separated by "/" (or "\", as names
// written on another system may be); each component is matched first exactly,
// otherwise to the entry of that directory that equals it ignoring A-Z case
// (the lowest by byte order when several do). The last component must be a
// regular file. Names that are empty or absolute, or that have a ".."
// component, never resolve, and neither does a file whose real path (every
// symlink resolved) lies outside the working directory: magazine data cannot
// reach outside it. On success writes the path as found on disk
// ("/"-separated, zero-terminated) to path_out and returns 1; returns 0 when
// nothing matches or the path does not fit in path_size bytes.
// A lookup lists each folder it searches at most once.
int FindFileNoCase(const char* name, char* path_out, std::size_t path_size);

// Marks a load (start-up loading everything, a loader reading many files):
// from pfbeginload to the matching pfendload (marks nest) the loose-file
// lookups of pfopen and FindFileNoCase keep what they learn, so each folder
// is listed once per load and a name found missing is not searched for again.
// Files that appear on disk during a load may therefore stay unseen until the
// load ends; a pfopen with a writing mode forgets what was learnt.
void pfbeginload();
void pfendload();

// Marks a load for the life of the object.
struct pfload_t {
    pfload_t() { pfbeginload(); }
    ~pfload_t() { pfendload(); }
    pfload_t(const pfload_t&) = delete;
    pfload_t& operator=(const pfload_t&) = delete;
};

// How many folder listings the loose-file lookups have made since the
// program started (for benchmarks and tests of the lookup's cost).
uint64_t pffolderlistings();

// The loose files below the working directory that are symlinks whose real
// path lies outside it (folders reached through such a symlink are given with
// a trailing "/"): the lookups treat them as absent. Paths relative to the
// working directory, "/"-separated, sorted; for tools that check a magazine.
std::vector<std::string> LooseFilesOutside();

// True when a and b hold the same bytes but for the case of the letters A-Z
// (no other byte is folded): the comparison of every case-blind name lookup.
bool SameNoCase(std::string_view a, std::string_view b);
