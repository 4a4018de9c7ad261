// The byte layer every reader of outside data stands on: a file read whole
// or up to a limit (through the data archive, so a loose file or an archive
// member; or a plain path on disk, for the tools), a bounded reader over
// bytes, and the little-endian writers of the formats the tools and tests
// write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

struct pFILE;  // data/archive.h

inline constexpr std::size_t MAX_DATA_FILE = std::size_t{64} << 20;  // bytes

// Reads the named data file (through the data archive) into *out.
// 0 when it does not open, is larger than `max_bytes` or memory runs out; 1
// otherwise.
int ReadDataFile(const char* name, std::vector<uint8_t>* out, std::size_t max_bytes = MAX_DATA_FILE);

// The same for a data file already open (pfopen, pfopenmember in
// data/archive.h): its bytes from the start. The handle stays the caller's.
int ReadDataFile(pFILE* file, std::vector<uint8_t>* out, std::size_t max_bytes = MAX_DATA_FILE);

// Why the last ReadDataFile refused a file that was there: "100 MB, WHAT may
// have at most 64 MB" when it was larger than its max_bytes (`what` names
// the kind of file: "articles", "fonts"); empty when it read its file or
// found none.
std::string DataFileRefusal(const char* what);

// A byte count as messages give it: "12 bytes", "1.5 KB", "100 MB" (units of
// 1024).
std::string SizeText(uint64_t bytes);

// The first bytes of an open data file. An archive member's bytes are
// borrowed from its handle (valid until pfclose, no copy); a loose file's are
// read into `owned`, which `bytes` then views (moving the record keeps the
// view; copying it does not).
struct data_bytes_t {
    std::span<const uint8_t> bytes;
    std::size_t file_size = 0;  // the whole file's length, also when only its start was read
    std::vector<uint8_t> owned;
};

// Reads the first `limit` bytes of open data file f (all of them when the
// file is shorter), from its start whatever its position. 0 when memory
// runs out (nothing read), 1 otherwise.
int ReadDataHandle(pFILE* f, std::size_t limit, data_bytes_t* out);

// What ReadPlainFile met.
enum plain_read_t : int {
    PLAIN_READ_OK = 0,
    PLAIN_READ_MISSING,      // nothing at the path
    PLAIN_READ_NOT_REGULAR,  // a folder, a pipe, a device: refused unopened
    PLAIN_READ_UNREADABLE,   // there, but it cannot be opened (errno says why)
    PLAIN_READ_TOO_LARGE,    // more than max_bytes: not read
    PLAIN_READ_NO_MEMORY,
    PLAIN_READ_ERROR,    // the system reported a read error
    PLAIN_READ_CHANGED,  // the file grew or shrank while it was read
};

// Reads the regular file at `path` (a path on disk as the tools are given
// it, not a data name: no archive, no folder search) whole into *out,
// through the same stream read as ReadDataFile's loose files. The open never
// waits on a pipe or a device. *size (optional) is the file's length as the
// system gave it, set once the file is open (also for PLAIN_READ_TOO_LARGE).
plain_read_t ReadPlainFile(const char* path, std::vector<uint8_t>* out, uint64_t max_bytes = MAX_DATA_FILE,
                           uint64_t* size = nullptr);

// The bytes [at, at + n) of `bytes`, cut to what it holds (empty when `at`
// lies past its end).
std::span<const uint8_t> SpanAt(std::span<const uint8_t> bytes, std::size_t at, std::size_t n);

// Reads values from a byte span, little-endian unless `big_endian` is set
// (for formats that say their byte order, like Exif). A read past the end
// returns 0 (or zero bytes) and sets `failed`, which stays set; so does a
// Seek past the end or a Sub longer than what is left.
struct byte_reader_t {
    std::span<const uint8_t> bytes;
    std::size_t pos = 0;
    bool failed = false;
    bool big_endian = false;

    std::size_t Left() const { return pos <= bytes.size() ? bytes.size() - pos : 0; }
    // Copies n bytes, or zeroes dst and fails.
    void Take(void* dst, std::size_t n)
    {
        if (failed || n > Left()) {
            failed = true;
            pos = bytes.size();
            std::memset(dst, 0, n);
            return;
        }
        std::memcpy(dst, bytes.data() + pos, n);
        pos += n;
    }
    void Skip(std::size_t n);
    // Moves to byte `at` of the span (its end included).
    void Seek(std::size_t at);
    // A reader over the next n bytes (with this one's byte order), which
    // this one moves past; a failed reader over nothing when fewer are left.
    byte_reader_t Sub(std::size_t n);
    uint8_t U8()
    {
        uint8_t b = 0;
        Take(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Take(b, 2);
        return big_endian ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[0] | b[1] << 8);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Take(b, 4);
        if (big_endian) return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
        return b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
};

// Appends little-endian values to a byte vector.
void PutLE16(std::vector<uint8_t>& b, unsigned v);
void PutLE32(std::vector<uint8_t>& b, uint32_t v);
void PutF32(std::vector<uint8_t>& b, float f);
