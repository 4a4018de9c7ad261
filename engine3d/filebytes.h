// Reading an outside data file whole, and a bounded little-endian reader over
// its bytes, for the scene and keyframe loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t MAX_DATA_FILE = std::size_t{64} << 20;  // bytes

// Reads the named data file (through the data archive) into *out.
// 0 when it does not open or is larger than MAX_DATA_FILE; 1 otherwise.
int ReadDataFile(const char* name, std::vector<uint8_t>* out);

// Reads little-endian values from a byte span. A read past the end returns 0
// (or zero bytes) and sets `failed`, which stays set.
struct byte_reader_t {
    std::span<const uint8_t> bytes;
    std::size_t pos = 0;
    bool failed = false;

    std::size_t Left() const { return pos <= bytes.size() ? bytes.size() - pos : 0; }
    void Take(void* dst, std::size_t n);  // copies n bytes, or zeroes dst and fails
    void Skip(std::size_t n);
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint16_t U16();
    float F32();
};
