#include "data/bytes.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "data/archive.h"

int ReadDataFile(const char* name, std::vector<uint8_t>* out, std::size_t max_bytes)
{
    pFILE* f = pfopen(name, "rb");
    if (!f) return 0;
    const int ok = ReadDataFile(f, out, max_bytes);
    pfclose(f);
    return ok;
}

int ReadDataFile(pFILE* f, std::vector<uint8_t>* out, std::size_t max_bytes)
{
    if (!f) return 0;
    pfseek(f, 0, SEEK_END);
    long size = pftell(f);
    pfseek(f, 0, SEEK_SET);
    if (size < 0 || static_cast<unsigned long>(size) > max_bytes) return 0;
    out->assign(static_cast<std::size_t>(size), 0);
    std::size_t got = size ? pfread(out->data(), 1, out->size(), f) : 0;
    out->resize(got);
    return 1;
}

void byte_reader_t::Take(void* dst, std::size_t n)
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

void byte_reader_t::Skip(std::size_t n)
{
    if (failed || n > Left()) {
        failed = true;
        pos = bytes.size();
        return;
    }
    pos += n;
}

uint8_t byte_reader_t::U8()
{
    uint8_t b = 0;
    Take(&b, 1);
    return b;
}

uint16_t byte_reader_t::U16()
{
    uint8_t b[2];
    Take(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t byte_reader_t::U32()
{
    uint8_t b[4];
    Take(b, 4);
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

float byte_reader_t::F32() { return std::bit_cast<float>(U32()); }

void PutLE16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutLE32(std::vector<uint8_t>& b, uint32_t v)
{
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}

void PutF32(std::vector<uint8_t>& b, float f) { PutLE32(b, std::bit_cast<uint32_t>(f)); }
