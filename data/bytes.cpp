#include "data/bytes.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "data/archive.h"

int ReadDataFile(const char* name, std::vector<uint8_t>* out, std::size_t max_bytes)
{
    pFILE* f = pfopen(name, "rb");
    if (!f) return ReadDataFile(static_cast<pFILE*>(nullptr), out, max_bytes);
    const int ok = ReadDataFile(f, out, max_bytes);
    pfclose(f);
    return ok;
}

namespace {

// What the last ReadDataFile refused for its size: the size and the limit
// (0, 0 when it read its file or found none).
uint64_t refused_size = 0, refused_limit = 0;

}  // namespace

int ReadDataFile(pFILE* f, std::vector<uint8_t>* out, std::size_t max_bytes)
{
    refused_size = refused_limit = 0;
    if (!f) return 0;
    pfseek(f, 0, SEEK_END);
    long size = pftell(f);
    pfseek(f, 0, SEEK_SET);
    if (size < 0) return 0;
    if (static_cast<unsigned long>(size) > max_bytes) {
        refused_size = static_cast<uint64_t>(size);
        refused_limit = max_bytes;
        return 0;
    }
    out->assign(static_cast<std::size_t>(size), 0);
    std::size_t got = size ? pfread(out->data(), 1, out->size(), f) : 0;
    out->resize(got);
    return 1;
}

std::string DataFileRefusal(const char* what)
{
    if (!refused_size) return {};
    return SizeText(refused_size) + ", " + what + " may have at most " + SizeText(refused_limit);
}

std::string SizeText(uint64_t bytes)
{
    // In whole numbers: the 3D engine runs with the floating-point unit
    // rounding down, which printf's rounding would follow.
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    uint64_t unit = 1024;
    size_t u = 0;
    while (bytes / unit >= 1024 && u + 1 < std::size(units)) {
        unit *= 1024;
        ++u;
    }
    const uint64_t tenths = (bytes / (unit / 1024) * 10 + 512) / 1024;  // rounded to a tenth of the unit
    if (tenths >= 100 || tenths % 10 == 0) return std::to_string((tenths + 5) / 10) + " " + units[u];
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[u];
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
