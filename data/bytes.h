// The byte layer every reader of outside data stands on: a file read whole
// (through the data archive, so a loose file or an archive member), a bounded
// little-endian reader over bytes, and the little-endian writers of the
// formats the tools and tests write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct pFILE;  // data/archive.h

inline constexpr std::size_t MAX_DATA_FILE = std::size_t{64} << 20;  // bytes

// Reads the named data file (through the data archive) into *out.
// 0 when it does not open or is larger than `max_bytes`; 1 otherwise.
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

// Reads little-endian values from a byte span. A read past the end returns 0
// (or zero bytes) and sets `failed`, which stays set.
struct byte_reader_t {
    std::span<const uint8_t> bytes;
    std::size_t pos = 0;
    bool failed = false;

    std::size_t Left() const { return pos <= bytes.size() ? bytes.size() - pos : 0; }
    void Take(void* dst, std::size_t n);  // copies n bytes, or zeroes dst and fails
    void Skip(std::size_t n);
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
};

// Appends little-endian values to a byte vector.
void PutLE16(std::vector<uint8_t>& b, unsigned v);
void PutLE32(std::vector<uint8_t>& b, uint32_t v);
void PutF32(std::vector<uint8_t>& b, float f);
