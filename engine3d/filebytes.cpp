/*
 * Loads a whole data file into memory and decodes little-endian values from it through a cursor
 * whose error sticks, so a parser can make a chain of reads and test `failed` once.
 */
#include "engine3d/filebytes.h"

#include <bit>
#include <cstring>

#include "data/archive.h"

int ReadDataFile(const char* name, std::vector<uint8_t>* out)
{
    pFILE* f = pfopen(name, "rb");
    if (!f) return 0;
    pfseek(f, 0, SEEK_END);
    long size = pftell(f);
    pfseek(f, 0, SEEK_SET);
    if (size < 0 || static_cast<unsigned long>(size) > MAX_DATA_FILE) {
        pfclose(f);
        return 0;
    }
    out->assign(static_cast<std::size_t>(size), 0);
    // A short read is no error: the vector shrinks to the bytes that arrived.
    std::size_t got = size ? pfread(out->data(), 1, out->size(), f) : 0;
    out->resize(got);
    pfclose(f);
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

uint32_t byte_reader_t::U32()
{
    uint8_t b[4];
    Take(b, 4);
    // Bytes 78 56 34 12 give 0x12345678; widening before the shift keeps a high top byte out of a
    // signed int.
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint16_t byte_reader_t::U16()
{
    uint8_t b[2];
    Take(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

float byte_reader_t::F32() { return std::bit_cast<float>(U32()); }
