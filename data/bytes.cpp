#include "data/bytes.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "data/archive.h"
#include "platform/files.h"

namespace {

// The file's length by seeking to its end; the position goes back to the start.
long DataFileSize(pFILE* f)
{
    pfseek(f, 0, SEEK_END);
    const long size = pftell(f);
    pfseek(f, 0, SEEK_SET);
    return size;
}

// Reads up to n bytes from the stream's position into *out, resized to what
// the stream held. The one read of a loose data file and a plain file.
plain_read_t ReadStream(std::FILE* stream, std::size_t n, std::vector<uint8_t>* out)
{
    try {
        out->resize(n);
    } catch (const std::bad_alloc&) {
        out->clear();
        return PLAIN_READ_NO_MEMORY;
    }
    std::size_t got = 0;
    while (got < n) {
        const std::size_t k = std::fread(out->data() + got, 1, n - got, stream);
        if (k == 0) break;
        got += k;
    }
    out->resize(got);
    return std::ferror(stream) ? PLAIN_READ_ERROR : PLAIN_READ_OK;
}

}  // namespace

int ReadDataHandle(pFILE* f, std::size_t limit, data_bytes_t* out)
{
    const long size = DataFileSize(f);
    out->file_size = size < 0 ? 0 : static_cast<std::size_t>(size);
    const std::size_t n = std::min(out->file_size, limit);
    out->owned.clear();
    if (const uint8_t* memory = pfmemory(f)) {
        out->bytes = std::span<const uint8_t>(memory, n);
        return 1;
    }
    out->bytes = {};
    std::FILE* stream = pfstream(f);
    if (stream && ReadStream(stream, n, &out->owned) == PLAIN_READ_NO_MEMORY) return 0;
    out->bytes = out->owned;
    return 1;
}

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
    const long size = DataFileSize(f);
    if (size >= 0 && static_cast<unsigned long>(size) > max_bytes) {
        refused_size = static_cast<uint64_t>(size);
        refused_limit = max_bytes;
        return 0;
    }
    data_bytes_t file;
    const bool ok = size >= 0 && static_cast<unsigned long>(size) <= max_bytes &&
                    ReadDataHandle(f, static_cast<std::size_t>(size), &file);
    if (ok && pfmemory(f))
        out->assign(file.bytes.begin(), file.bytes.end());
    else if (ok)
        *out = std::move(file.owned);
    return ok ? 1 : 0;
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

plain_read_t ReadPlainFile(const char* path, std::vector<uint8_t>* out, uint64_t max_bytes, uint64_t* size)
{
    std::FILE* f = nullptr;
    uint64_t length = 0;
    switch (FilesOpenRegular(path, &f, &length)) {
    case FILE_REGULAR:
        break;
    case FILE_MISSING:
        return PLAIN_READ_MISSING;
    case FILE_UNREADABLE:
        return PLAIN_READ_UNREADABLE;
    default:
        return PLAIN_READ_NOT_REGULAR;
    }
    if (size) *size = length;
    plain_read_t result = PLAIN_READ_TOO_LARGE;
    if (length <= max_bytes && length <= SIZE_MAX) result = ReadStream(f, static_cast<std::size_t>(length), out);
    // Fewer bytes than the size said, or more after them: someone writes the file.
    if (result == PLAIN_READ_OK && (out->size() != length || std::fgetc(f) != EOF))
        result = std::ferror(f) ? PLAIN_READ_ERROR : PLAIN_READ_CHANGED;
    std::fclose(f);
    return result;
}

std::span<const uint8_t> SpanAt(std::span<const uint8_t> bytes, std::size_t at, std::size_t n)
{
    if (at >= bytes.size()) return {};
    return bytes.subspan(at, std::min(n, bytes.size() - at));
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

void byte_reader_t::Seek(std::size_t at)
{
    if (failed || at > bytes.size()) {
        failed = true;
        pos = bytes.size();
        return;
    }
    pos = at;
}

byte_reader_t byte_reader_t::Sub(std::size_t n)
{
    byte_reader_t sub;
    sub.big_endian = big_endian;
    if (failed || n > Left()) {
        Skip(n);
        sub.failed = true;
        return sub;
    }
    sub.bytes = bytes.subspan(pos, n);
    pos += n;
    return sub;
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
