// Little-endian byte writers for the file formats the generators write
// (WAV, BMP, XM, scene and keyframe files).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

inline void PutLE16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void PutLE32(std::vector<uint8_t>& b, uint32_t v)
{
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}

inline void PutF32(std::vector<uint8_t>& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutLE32(b, v);
}
