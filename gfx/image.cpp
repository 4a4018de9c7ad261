// Image loaders: BMP by hand, JPEG through libjpeg's 6b interface. Every file
// is opened through the data archive; every block comes from the stack heap.
#include "gfx/image.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"

namespace {

char problem[160] = "";
char damage[160] = "";
std::size_t budget = PICTURE_BUDGET;

void SetProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
}

// Notes the first damage a decoder drew around; later ones are the same story.
void NoteDamage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NoteDamage(const char* format, ...)
{
    if (damage[0]) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(damage, sizeof damage, format, args);
    va_end(args);
}

// Every load starts with nothing to say.
void ClearNotes()
{
    problem[0] = 0;
    damage[0] = 0;
}

// Closes the handle when the loader leaves by any road.
struct file_closer_t {
    pFILE* file;
    ~file_closer_t() { pfclose(file); }
};

// Sizes from a file are outside input: refuse them before allocating.
bool SaneSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           int64_t{width} * height <= IMAGE_MAX_PIXELS;
}

double MiB(std::size_t bytes) { return double(bytes) / double(1 << 20); }

// Whether a width x height picture of `bytes` bytes fits beside the pictures
// held now; sets the problem when it does not.
bool FitsBudget(int32_t width, int32_t height, std::size_t bytes)
{
    const std::size_t held = StackheapCounted();
    if (bytes <= budget && held <= budget - bytes) return true;
    SetProblem("%d x %d (%.1f MiB) would take the pictures held at once past their budget of %.0f MiB (%.1f MiB held)",
               width, height, MiB(bytes), MiB(budget), MiB(held));
    return false;
}

// The header's size against the use's bound and the budget, before anything
// is decoded; sets the problem when it is refused.
bool FitsUse(int32_t width, int32_t height, int bytes_per_pixel, const picture_limit_t& limit)
{
    if (limit.exact && (width != limit.width || height != limit.height)) {
        SetProblem("%d x %d: %s must be %d x %d", width, height, limit.use, limit.width, limit.height);
        return false;
    }
    if (width > limit.width || height > limit.height) {
        SetProblem("%d x %d: %s is at most %d x %d", width, height, limit.use, limit.width, limit.height);
        return false;
    }
    return FitsBudget(width, height, size_t(width) * size_t(height) * size_t(bytes_per_pixel));
}

// A block for a width x height picture of Pixel, from the stack heap and
// counted against the budget; null with the problem set.
template <typename Pixel>
Pixel* NewPicture(int32_t width, int32_t height)
{
    const std::size_t bytes = sizeof(Pixel) * size_t(width) * size_t(height);
    if (!FitsBudget(width, height, bytes)) return nullptr;
    auto* block = static_cast<Pixel*>(StackheapAlloc(bytes));
    if (!block) {
        SetProblem("out of memory");
        return nullptr;
    }
    if (!StackheapCount(block, bytes)) {
        StackheapFree(block);
        SetProblem("more than %d pictures held at once", STACKHEAP_MAX_COUNTED);
        return nullptr;
    }
    return block;
}

// ---- BMP ----------------------------------------------------------------------

constexpr size_t kFileHeader = 14;
constexpr size_t kCoreHeader = 12;                      // BITMAPCOREHEADER
constexpr size_t kOs2ShortHeader = 16;                  // OS/2 2.x, ending after the bit count
constexpr size_t kInfoHeader = 40;                      // BITMAPINFOHEADER
constexpr size_t kOs2Header = 64;                       // OS/2 2.x, in full
constexpr size_t kMaxHeader = 124;                      // BITMAPV5HEADER
constexpr size_t kMasksAt = kFileHeader + kInfoHeader;  // bit fields follow INFO
// Enough for every header, its bit fields and a full 256-entry palette.
constexpr size_t kHeadBytes = kFileHeader + kMaxHeader + 16 + 256 * 4;

enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,  // OS/2 2.x: Huffman 1D
    BI_JPEG = 4,       // OS/2 2.x: RLE24
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};

// One colour channel of a bit-field pixel.
struct channel_t {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

struct bmp_info_t {
    uint32_t data_offset = 0;
    uint32_t header = 0;            // the info header's size in bytes
    int32_t width = 0, height = 0;  // height as rows, positive
    bool top_down = false;
    int bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t colours = 0;        // palette entries the header names, 0 = all
    size_t palette_at = 0;       // file offset of the palette (after headers and bit fields)
    channel_t red, green, blue;  // 16- and 32-bit pixels
    uint32_t palette[256] = {};  // 0x00RRGGBB; entries the file lacks are black
};

bool IsCore(const bmp_info_t& info) { return info.header == kCoreHeader; }
// OS/2 2.x's header may end after any of its fields, from the bit count (16
// bytes) to the whole (64); Windows's of 40, 52 and 56 bytes lie between.
bool IsOs2Header(uint32_t header)
{
    return header >= kOs2ShortHeader && header <= kOs2Header && header % 4 == 0 && header != kInfoHeader &&
           header != 52 && header != 56;
}
bool IsOs2(const bmp_info_t& info) { return IsOs2Header(info.header); }

channel_t Channel(uint32_t mask)
{
    channel_t c;
    c.mask = mask;
    if (mask) {
        c.shift = std::countr_zero(mask);
        c.bits = std::countr_one(mask >> c.shift);
    }
    return c;
}

// A channel's value scaled to 0..255: short fields repeat their top bits
// into the low ones (5 bits abcde become abcdeabc), long ones keep the top 8.
uint32_t Expand(uint32_t pixel, const channel_t& c)
{
    if (!c.bits) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return (v >> (c.bits - 8)) & 0xFF;
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += c.bits)
        out |= filled + c.bits <= 8 ? v << (8 - filled - c.bits) : v >> (filled + c.bits - 8);
    return out & 0xFF;
}

// The file header and the info header: data offset, header kind, size, bits
// and compression. The size goes through the caller's pointers as soon as it
// is read.
bool ReadBmpHeaders(std::span<const uint8_t> file, bmp_info_t* info, int32_t* width, int32_t* height)
{
    byte_reader_t rd{file};
    if (rd.U8() != 'B' || rd.U8() != 'M') {
        SetProblem("not a BMP (no \"BM\" at the start)");
        return false;
    }
    rd.Skip(8);  // file size and reserved words: not read
    info->data_offset = rd.U32();
    const uint32_t header = info->header = rd.U32();
    if (rd.failed) {
        SetProblem("damaged BMP: header cut short");
        return false;
    }
    if (header != kCoreHeader && !IsOs2Header(header) && header != kInfoHeader && header != 52 && header != 56 &&
        header != 108 && header != 124) {
        SetProblem("unsupported BMP: header of %u bytes (unknown kind)", header);
        return false;
    }
    byte_reader_t h = rd.Sub(header - 4);  // the rest of the info header
    if (h.failed) {
        SetProblem("damaged BMP: header cut short");
        return false;
    }
    int32_t rows = 0;
    if (IsCore(*info)) {
        info->width = int32_t(h.U16());
        rows = int32_t(h.U16());
        h.Skip(2);  // planes
        info->bits = int(h.U16());
    } else {
        // INFO and the later headers; OS/2 2.x's start the same way, and the
        // fields a short one leaves out read as 0: no compression, every colour.
        info->width = h.I32();
        rows = h.I32();
        h.Skip(2);  // planes
        info->bits = int(h.U16());
        info->compression = h.U32();
        h.Skip(12);  // image size, resolution
        info->colours = h.U32();
    }
    if (width) *width = info->width;
    // Negative height: rows stored top-down.
    info->top_down = rows < 0 && rows != INT32_MIN;
    info->height = info->top_down ? -rows : rows;
    if (height) *height = info->top_down ? info->height : rows;
    if (!SaneSize(info->width, info->height)) {
        SetProblem("damaged BMP: size %d x %d out of range", info->width, rows);
        return false;
    }
    return true;
}

// The bit depths each compression allows.
bool CheckBmpKind(const bmp_info_t& info)
{
    const int bits = info.bits;
    const uint32_t kind = info.compression;
    switch (kind) {
    case BI_RGB:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            SetProblem("unsupported BMP: %d bits per pixel not supported", bits);
            return false;
        }
        return true;
    case BI_RLE8:
    case BI_RLE4:
        if (bits != (kind == BI_RLE8 ? 8 : 4)) {
            SetProblem("damaged BMP: RLE%d with %d bits per pixel", kind == BI_RLE8 ? 8 : 4, bits);
            return false;
        }
        if (info.top_down) {
            SetProblem("damaged BMP: compressed rows stored top-down");
            return false;
        }
        return true;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (IsOs2(info)) {  // OS/2 has no bit fields; its 3 is Huffman coding
            if (kind == BI_BITFIELDS)
                SetProblem("OS/2 2.x BMP coded with Huffman 1D (not supported)");
            else
                SetProblem("unsupported BMP: compressed BMP kind %u not supported", kind);
            return false;
        }
        if (bits != 16 && bits != 32) {
            SetProblem("unsupported BMP: bit fields with %d bits per pixel", bits);
            return false;
        }
        return true;
    case BI_JPEG:
        SetProblem(IsOs2(info) ? "OS/2 2.x BMP coded with RLE24 (not supported)"
                               : "BMP holding a JPEG (not supported)");
        return false;
    case BI_PNG:
        SetProblem("BMP holding a PNG (not supported)");
        return false;
    default:
        SetProblem("unsupported BMP: compressed BMP kind %u not supported", kind);
        return false;
    }
}

// The channels of 16- and 32-bit pixels: the fixed 5-5-5 or 8-8-8, or the
// file's bit fields, which lie at offset 54 both after an INFO header and
// inside the longer ones (the alpha mask, ignored, follows them). Sets where
// the palette starts.
bool ReadBmpMasks(std::span<const uint8_t> file, bmp_info_t* info)
{
    info->palette_at = kFileHeader + info->header;
    const int bits = info->bits;
    if (bits != 16 && bits != 32) return true;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    const uint32_t kind = info->compression;
    if (kind == BI_BITFIELDS || kind == BI_ALPHABITFIELDS) {
        byte_reader_t rd{file};
        rd.Seek(kMasksAt);
        for (uint32_t& mask : masks) mask = rd.U32();
        if (rd.failed) {
            SetProblem("damaged BMP: bit fields cut short");
            return false;
        }
        if (info->header == kInfoHeader) info->palette_at += kind == BI_ALPHABITFIELDS ? 16 : 12;
    }
    info->red = Channel(masks[0]);
    info->green = Channel(masks[1]);
    info->blue = Channel(masks[2]);
    return true;
}

// The palette of a 1-, 4- or 8-bit file: the entries the header names (all
// when it names none or too many), as far as they lie before the pixels and
// inside the file. Moves palette_at past them.
void ReadBmpPalette(std::span<const uint8_t> file, bmp_info_t* info)
{
    const int bits = info->bits;
    if (bits > 8) return;
    size_t entry = IsCore(*info) ? 3 : 4;
    size_t count = info->colours;
    if (count == 0 || count > (size_t{1} << bits)) count = size_t{1} << bits;
    // The palette ends where the pixels start, or at the end of the file.
    const size_t at = info->palette_at;
    // OS/2 2.x's entries are 4 bytes, but some writers leave them at 1.x's 3:
    // the room before the pixels tells.
    if (IsOs2(*info) && info->data_offset > at && info->data_offset - at == 3 * count) entry = 3;
    const size_t end = std::min<size_t>(info->data_offset > at ? info->data_offset : file.size(), file.size());
    count = end > at ? std::min(count, (end - at) / entry) : 0;
    byte_reader_t rd{file};
    rd.Seek(at);
    for (size_t i = 0; i < count; ++i) {
        byte_reader_t e = rd.Sub(entry);
        const uint32_t b = e.U8(), g = e.U8(), r = e.U8();
        info->palette[i] = b | g << 8 | r << 16;
    }
    info->palette_at += count * entry;
}

// The pixels must start after the headers and inside the file; some
// writers leave the offset 0, and the pixels then follow the palette.
bool CheckDataOffset(size_t file_size, bmp_info_t* info)
{
    if (info->data_offset == 0) info->data_offset = uint32_t(info->palette_at);
    if (info->data_offset < kFileHeader + info->header) {
        SetProblem("damaged BMP: pixel data offset %u inside the headers", info->data_offset);
        return false;
    }
    if (info->data_offset >= file_size) {
        SetProblem("damaged BMP: pixel data offset %u beyond the end of the file", info->data_offset);
        return false;
    }
    return true;
}

// Reads the headers from `head`, the first bytes of a file of `file_size`
// bytes, into *info, writing the size through the caller's pointers as soon
// as it is known. False with the problem set when the file is not a BMP
// this loader reads.
bool ParseBmp(std::span<const uint8_t> head, size_t file_size, bmp_info_t* info, int32_t* width, int32_t* height)
{
    if (!ReadBmpHeaders(head, info, width, height) || !CheckBmpKind(*info) || !ReadBmpMasks(head, info)) return false;
    ReadBmpPalette(head, info);
    return CheckDataOffset(file_size, info);
}

size_t RowBytes(const bmp_info_t& info) { return (size_t(info.width) * size_t(info.bits) + 31) / 32 * 4; }

// Bytes the pixels can take from the data offset on: the rows of an
// uncompressed file; an RLE stream is at most two bytes a pixel, plus a row
// end per row.
size_t PixelBytes(const bmp_info_t& info)
{
    if (info.compression == BI_RLE8 || info.compression == BI_RLE4)
        return 2 * size_t(info.width) * size_t(info.height) + 4 * size_t(info.height) + 16;
    return RowBytes(info) * size_t(info.height);
}

// How a BMP is decoded: into colours, or an 8-bit file into palette indices.
enum bmp_out_t { BMP_COLOURS, BMP_INDICES_IF_8_BIT };

int OutBytes(const bmp_info_t& info, bmp_out_t out) { return out == BMP_INDICES_IF_8_BIT && info.bits == 8 ? 1 : 4; }

// Reads the header and, when the picture fits its use, the pixel bytes of an
// open file.
bool ReadBmp(pFILE* file, bmp_info_t* info, data_bytes_t* bytes, int32_t* width, int32_t* height, bmp_out_t out,
             const picture_limit_t& limit)
{
    data_bytes_t head;
    if (!ReadDataHandle(file, kHeadBytes, &head)) {
        SetProblem("out of memory");
        return false;
    }
    if (!ParseBmp(head.bytes, head.file_size, info, width, height) ||
        !FitsUse(info->width, info->height, OutBytes(*info, out), limit))
        return false;
    if (!ReadDataHandle(file, info->data_offset + PixelBytes(*info), bytes)) {
        SetProblem("out of memory");
        return false;
    }
    return true;
}

// An uncompressed file shorter than its rows: how many rows miss pixels (a
// last row without its padding misses none).
void NoteShortRows(const bmp_info_t& info, size_t file_size)
{
    if (info.compression == BI_RLE8 || info.compression == BI_RLE4) return;
    const size_t stride = RowBytes(info), used = (size_t(info.width) * size_t(info.bits) + 7) / 8;
    const size_t have = file_size - std::min<size_t>(file_size, info.data_offset);
    const size_t whole = have >= used ? std::min<size_t>(size_t(info.height), (have - used) / stride + 1) : 0;
    if (whole < size_t(info.height))
        NoteDamage("cut short: %d of %d rows missing, drawn black", info.height - int(whole), info.height);
}

// The output row of file row `fy` (the first row in the file is the bottom
// one unless the height was negative).
size_t OutRow(const bmp_info_t& info, int32_t fy) { return size_t(info.top_down ? fy : info.height - 1 - fy); }

// The RLE8 or RLE4 stream: runs, absolute stretches, row ends, deltas;
// pixels the stream skips keep index 0.
template <typename Pixel>
void DecodeRle(const bmp_info_t& info, std::span<const uint8_t> stream, Pixel* out)
{
    const size_t w = size_t(info.width);
    const bool rle4 = info.compression == BI_RLE4;
    int32_t x = 0, fy = 0;
    auto put = [&](unsigned index) {
        if (x < info.width && fy < info.height) out[OutRow(info, fy) * w + size_t(x)] = Pixel(index);
        ++x;
    };
    byte_reader_t rd{stream};
    bool ended = false;  // by the end-of-picture code, or with every row
    while (!ended && fy < info.height && rd.Left() >= 2) {
        const unsigned count = rd.U8(), value = rd.U8();
        if (count) {
            for (unsigned i = 0; i < count; ++i) put(rle4 ? (i & 1 ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++fy;
        } else if (value == 1) {
            ended = true;
        } else if (value == 2) {
            if (rd.Left() < 2) break;
            x += rd.U8();
            fy += rd.U8();
        } else {
            const size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (rd.Left() < bytes) break;
            const std::span<const uint8_t> run = rd.Sub(bytes).bytes;
            for (unsigned i = 0; i < value; ++i) put(rle4 ? (i & 1 ? run[i / 2] & 0xF : run[i / 2] >> 4) : run[i]);
            rd.Skip(std::min(bytes & 1, rd.Left()));  // stretches are padded to an even length
        }
    }
    // The last row may end the picture without a row end of its own.
    if (!ended && fy < info.height - (x > 0 ? 1 : 0))
        NoteDamage("cut short: the compressed rows end at row %d of %d, the rest drawn black", fy + 1, info.height);
}

// Palette indices of a 1-, 4- or 8-bit file into out (width x height, top
// row first). Rows beyond a short file stay 0.
template <typename Pixel>
void DecodeIndices(const bmp_info_t& info, std::span<const uint8_t> file, Pixel* out)
{
    const size_t w = size_t(info.width);
    std::fill(out, out + w * size_t(info.height), Pixel{0});
    const std::span<const uint8_t> pixels = SpanAt(file, info.data_offset, SIZE_MAX);
    if (info.compression != BI_RGB) return DecodeRle(info, pixels, out);
    NoteShortRows(info, file.size());
    const size_t stride = RowBytes(info);
    const int bits = info.bits;
    const unsigned mask = (1u << bits) - 1;
    for (int32_t fy = 0; fy < info.height; ++fy) {
        Pixel* row = out + OutRow(info, fy) * w;
        const std::span<const uint8_t> in = SpanAt(pixels, size_t(fy) * stride, stride);
        for (size_t x = 0; x < w; ++x) {
            const size_t bit = x * size_t(bits);
            if (bit / 8 >= in.size()) break;
            row[x] = Pixel((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
}

void DecodeColours(const bmp_info_t& info, std::span<const uint8_t> file, uint32_t* out)
{
    if (info.bits <= 8) {
        DecodeIndices(info, file, out);
        const size_t n = size_t(info.width) * size_t(info.height);
        for (size_t i = 0; i < n; ++i) out[i] = info.palette[out[i] & 0xFF];
        return;
    }
    const size_t w = size_t(info.width);
    const size_t stride = RowBytes(info);
    const size_t bytes_pp = size_t(info.bits) / 8;
    const std::span<const uint8_t> pixels = SpanAt(file, info.data_offset, SIZE_MAX);
    NoteShortRows(info, file.size());
    for (int32_t fy = 0; fy < info.height; ++fy) {
        uint32_t* row = out + OutRow(info, fy) * w;
        // The row's bytes, cut where a short file ends: the loops stay inside them.
        const std::span<const uint8_t> in = SpanAt(pixels, size_t(fy) * stride, stride);
        const size_t whole = std::min(in.size() / bytes_pp, w);
        if (info.bits == 24) {
            for (size_t x = 0; x < whole; ++x)
                row[x] = uint32_t{in[3 * x]} | uint32_t{in[3 * x + 1]} << 8 | uint32_t{in[3 * x + 2]} << 16;
        } else {
            byte_reader_t rd{in};
            for (size_t x = 0; x < whole; ++x) {
                const uint32_t v = bytes_pp == 2 ? rd.U16() : rd.U32();
                row[x] = Expand(v, info.red) << 16 | Expand(v, info.green) << 8 | Expand(v, info.blue);
            }
        }
        // A file shorter than its header claims leaves the missing pixels black.
        std::fill(row + whole, row + w, 0u);
    }
}

// Nearest-neighbour resampling with the float accumulators the loaders have
// always used, for 4-byte and 1-byte pixels. The index is kept inside the
// source should float drift reach its edge.
template <typename Pixel>
Pixel* Resample(const Pixel* source, int32_t sw, int32_t sh, int32_t ww, int32_t wh)
{
    Pixel* out = NewPicture<Pixel>(ww, wh);
    if (!out) return nullptr;
    const float step_x = float(sw) / float(ww);
    const float step_y = float(sh) / float(wh);
    Pixel* dst = out;
    float acc_y = 0;
    for (int32_t y = 0; y < wh; ++y) {
        const int32_t sy = std::min(int32_t(acc_y), sh - 1);
        const Pixel* row = source + size_t(sy) * size_t(sw);
        float acc_x = 0;
        for (int32_t x = 0; x < ww; ++x) {
            *dst++ = row[std::min(int32_t(acc_x), sw - 1)];
            acc_x += step_x;
        }
        acc_y += step_y;
    }
    return out;
}

// ---- JPEG ---------------------------------------------------------------------

// libjpeg reports through these; the jump returns to JpgFrom's cleanup.
struct jpeg_error_t {
    jpeg_error_mgr mgr;
    void (*default_emit)(j_common_ptr, int);
    std::jmp_buf jump;
};

// What a JPEG is that libjpeg refuses to decode, when that is no damage but
// a kind of JPEG it does not read; null otherwise.
const char* UnsupportedJpeg(const jpeg_error_mgr& err, char* text, size_t room)
{
    switch (err.msg_code) {
    case JERR_BAD_PRECISION:
        std::snprintf(text, room, "%d-bit JPEG (only 8-bit JPEGs load)", err.msg_parm.i[0]);
        return text;
    case JERR_ARITH_NOTIMPL:
        return "arithmetic-coded JPEG (not supported)";
    case JERR_NO_BACKING_STORE:
        return "JPEG that needs more memory to decode than pictures may take";
    case JERR_SOF_UNSUPPORTED:
        switch (err.msg_parm.i[0]) {
        case 0xC3:
        case 0xCB:
            return "lossless JPEG (not supported)";
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return "hierarchical JPEG (not supported)";
        default:
            std::snprintf(text, room, "JPEG of process SOF%d (not supported)", err.msg_parm.i[0] - 0xC0);
            return text;
        }
    default:
        return nullptr;
    }
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    char text[JMSG_LENGTH_MAX];
    if (const char* kind = UnsupportedJpeg(*cinfo->err, text, sizeof text)) {
        SetProblem("%s", kind);
    } else {
        (*cinfo->err->format_message)(cinfo, text);
        SetProblem("damaged JPEG: %s", text);
    }
    std::longjmp(reinterpret_cast<jpeg_error_t*>(cinfo->err)->jump, 1);
}

// libjpeg only warns about damaged or truncated data and fills the rest of
// the picture with gray; such a file counts as corrupt and is refused. What
// else it warns about is kept as the picture's damage.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<jpeg_error_t*>(cinfo->err);
    if (level < 0) {
        switch (cinfo->err->msg_code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            JpegErrorExit(cinfo);
        default: {
            char text[JMSG_LENGTH_MAX];
            (*cinfo->err->format_message)(cinfo, text);
            NoteDamage("%s", text);
            break;
        }
        }
    }
    err->default_emit(cinfo, level);
}

// The orientation (1..8) in an Exif APP1 marker's first directory, stored as
// any integer type; 1 when the file has none or it cannot be read.
int ExifOrientation(const jpeg_decompress_struct& cinfo)
{
    constexpr uint16_t kOrientation = 0x0112;
    // TIFF's integer types: BYTE, SHORT, LONG and their signed kinds.
    enum : uint16_t { kByte = 1, kShort = 3, kLong = 4, kSByte = 6, kSShort = 8, kSLong = 9 };
    constexpr size_t kEntryBytes = 12;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        // The TIFF structure after the Exif name: byte order, 42, the
        // directory's offset; a directory is a count and 12-byte entries.
        byte_reader_t tiff{std::span<const uint8_t>(m->data + 6, m->data_length - 6)};
        const uint8_t order[2] = {tiff.U8(), tiff.U8()};
        tiff.big_endian = order[0] == 'M' && order[1] == 'M';
        if (!tiff.big_endian && !(order[0] == 'I' && order[1] == 'I')) return 1;
        if (tiff.U16() != 42) return 1;
        const size_t ifd = tiff.U32();
        if (ifd > tiff.bytes.size() - 2 || ifd < 8) return 1;
        tiff.Seek(ifd);
        const size_t entries = tiff.U16();
        for (size_t i = 0; i < entries; ++i) {
            byte_reader_t e = tiff.Sub(kEntryBytes);
            if (e.failed) break;
            const uint16_t tag = e.U16(), type = e.U16();
            e.Skip(4);  // count
            if (tag != kOrientation) continue;
            // The value is left-justified in the 4-byte value field.
            uint32_t v = 0;
            if (type == kByte || type == kSByte)
                v = e.U8();
            else if (type == kShort || type == kSShort)
                v = e.U16();
            else if (type == kLong || type == kSLong)
                v = e.U32();
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
        return 1;
    }
    return 1;
}

// Turns the decoded w x h pixels as the Exif orientation asks; a new block
// (or null when memory runs out) for orientations 2..8.
uint32_t* Orient(const uint32_t* in, uint32_t w, uint32_t h, int orientation)
{
    const bool swap = orientation >= 5;
    const uint32_t ow = swap ? h : w, oh = swap ? w : h;
    auto* out = NewPicture<uint32_t>(int32_t(ow), int32_t(oh));
    if (!out) return nullptr;
    for (uint32_t oy = 0; oy < oh; ++oy)
        for (uint32_t ox = 0; ox < ow; ++ox) {
            uint32_t sx = ox, sy = oy;
            switch (orientation) {
            case 2:
                sx = w - 1 - ox;
                break;
            case 3:
                sx = w - 1 - ox;
                sy = h - 1 - oy;
                break;
            case 4:
                sy = h - 1 - oy;
                break;
            case 5:
                sx = oy;
                sy = ox;
                break;
            case 6:
                sx = oy;
                sy = h - 1 - ox;
                break;
            case 7:
                sx = w - 1 - oy;
                sy = h - 1 - ox;
                break;
            case 8:
                sx = w - 1 - oy;
                sy = ox;
                break;
            default:
                break;
            }
            out[size_t(oy) * ow + ox] = in[size_t(sy) * w + sx];
        }
    return out;
}

bool HasExtension(const char* name, std::initializer_list<const char*> extensions)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* e : extensions)
        if (SameNoCase(dot + 1, e)) return true;
    return false;
}

}  // namespace

const char* ImageProblem() { return problem; }

const char* PictureDamage() { return damage; }

std::size_t SetPictureBudget(std::size_t bytes)
{
    const std::size_t before = budget;
    budget = bytes;
    return before;
}

std::size_t PictureBytesHeld() { return StackheapCounted(); }

namespace {

pFILE* OpenImage(const char* name)
{
    pFILE* file = pfopen(name, "rb");
    if (!file) SetProblem("not found");
    return file;
}

uint32_t* Bmp32From(pFILE* file, int32_t* width, int32_t* height, const picture_limit_t& limit)
{
    bmp_info_t info;
    data_bytes_t bytes;
    if (!ReadBmp(file, &info, &bytes, width, height, BMP_COLOURS, limit)) return nullptr;
    uint32_t* pixels = NewPicture<uint32_t>(info.width, info.height);
    if (!pixels) return nullptr;
    DecodeColours(info, bytes.bytes, pixels);
    return pixels;
}

uint32_t* JpgFrom(pFILE* file, int32_t* width, int32_t* height, const picture_limit_t& limit);

}  // namespace

uint32_t* LoadBMP32(const char* name, int32_t* width, int32_t* height, const picture_limit_t& limit)
{
    ClearNotes();
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    return Bmp32From(file, width, height, limit);
}

uint8_t* LoadBMP8(const char* name, int32_t* width, int32_t* height, int32_t* bytes_per_pixel,
                  const picture_limit_t& limit)
{
    ClearNotes();
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    bmp_info_t info;
    data_bytes_t bytes;
    if (!ReadBmp(file, &info, &bytes, width, height, BMP_INDICES_IF_8_BIT, limit)) return nullptr;
    // Only 8-bit files give indices; every other kind comes as colours.
    if (info.bits != 8) {
        uint32_t* wide = NewPicture<uint32_t>(info.width, info.height);
        if (!wide) return nullptr;
        DecodeColours(info, bytes.bytes, wide);
        if (bytes_per_pixel) *bytes_per_pixel = 4;
        return reinterpret_cast<uint8_t*>(wide);
    }
    uint8_t* out = NewPicture<uint8_t>(info.width, info.height);
    if (!out) return nullptr;
    DecodeIndices(info, bytes.bytes, out);
    if (bytes_per_pixel) *bytes_per_pixel = 1;
    return out;
}

uint32_t* LoadBMP32Sized(const char* name, int32_t want_width, int32_t want_height, const picture_limit_t& limit)
{
    if (want_width <= 0 || want_height <= 0) return nullptr;
    int32_t sw = 0, sh = 0;
    uint32_t* source = LoadBMP32(name, &sw, &sh, limit);
    if (!source || (sw == want_width && sh == want_height)) return source;
    uint32_t* out = Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint8_t* LoadBMP8Sized(const char* name, int32_t want_width, int32_t want_height, int32_t* bytes_per_pixel,
                       const picture_limit_t& limit)
{
    if (want_width <= 0 || want_height <= 0) return nullptr;
    int32_t sw = 0, sh = 0, bpp = 1;
    uint8_t* source = LoadBMP8(name, &sw, &sh, &bpp, limit);
    if (bytes_per_pixel && source) *bytes_per_pixel = bpp;
    if (!source || (sw == want_width && sh == want_height)) return source;
    uint8_t* out = bpp == 4 ? reinterpret_cast<uint8_t*>(
                                  Resample(reinterpret_cast<const uint32_t*>(source), sw, sh, want_width, want_height))
                            : Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint32_t* LoadJPG(const char* name, int32_t* width, int32_t* height, const picture_limit_t& limit)
{
    ClearNotes();
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    return JpgFrom(file, width, height, limit);
}

namespace {

// Leaves the decoder for JpgFrom's cleanup; the problem is set.
[[noreturn]] void JpegAbort(j_decompress_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_error_t*>(cinfo->err)->jump, 1);
}

// Reads the header, keeping the Exif marker, and checks the size (as the
// orientation turns it) before decoding starts: a progressive file would
// otherwise make the library buffer the whole claimed picture. Returns the
// orientation.
int ReadJpegHeader(j_decompress_ptr cinfo, std::FILE* stream, int32_t* width, int32_t* height,
                   const picture_limit_t& limit)
{
    jpeg_stdio_src(cinfo, stream);
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    if (width) *width = int32_t(cinfo->image_width);
    if (height) *height = int32_t(cinfo->image_height);
    if (cinfo->image_width > uint32_t(IMAGE_MAX_SIDE) || cinfo->image_height > uint32_t(IMAGE_MAX_SIDE) ||
        !SaneSize(int32_t(cinfo->image_width), int32_t(cinfo->image_height))) {
        SetProblem("damaged JPEG: size %u x %u out of range", cinfo->image_width, cinfo->image_height);
        JpegAbort(cinfo);
    }
    const int orientation = ExifOrientation(*cinfo);
    const int32_t w = int32_t(cinfo->image_width), h = int32_t(cinfo->image_height);
    if (!FitsUse(orientation >= 5 ? h : w, orientation >= 5 ? w : h, 4, limit)) JpegAbort(cinfo);
    // What the library allocates for itself (a progressive file's
    // coefficients) stays within what the budget leaves; beyond it the
    // library refuses (it has no backing store).
    const std::size_t held = StackheapCounted();
    // (0 would mean no bound at all.)
    cinfo->mem->max_memory_to_use = long(std::clamp<std::size_t>(held < budget ? budget - held : 1, 1, LONG_MAX));
    return orientation;
}
// What the decoder's samples are: RGB for colour and grayscale files (gray
// comes out as gray triples), CMYK for CMYK and YCCK ones.
struct jpeg_samples_t {
    bool cmyk;
    bool inverted;  // Adobe's writers store CMYK inverted (0 = full ink)
};

jpeg_samples_t StartJpegDecode(j_decompress_ptr cinfo)
{
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    const jpeg_samples_t samples{cmyk, cinfo->saw_Adobe_marker != 0};
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != (cmyk ? 4 : 3) || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height) {
        SetProblem("unsupported JPEG: %d colour components", cinfo->output_components);
        JpegAbort(cinfo);
    }
    return samples;
}

// One row of w samples to pixels.
void ConvertJpegRow(const JSAMPLE* in, uint32_t w, jpeg_samples_t samples, uint32_t* out)
{
    if (!samples.cmyk) {
        for (uint32_t i = 0; i < w; ++i, in += 3) out[i] = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        return;
    }
    for (uint32_t i = 0; i < w; ++i, in += 4) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!samples.inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Now 255 = no ink: each channel is (1 - C)(1 - K).
        out[i] = (c * k + 127) / 255 << 16 | (m * k + 127) / 255 << 8 | (y * k + 127) / 255;
    }
}

// Decodes every row into pixels (output_width x output_height).
void DecodeJpegRows(j_decompress_ptr cinfo, jpeg_samples_t samples, uint32_t* pixels)
{
    const uint32_t w = cinfo->output_width;
    const JDIMENSION row_stride = w * JDIMENSION(cinfo->output_components);
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, row_stride, 1);
    for (uint32_t* out = pixels; cinfo->output_scanline < cinfo->output_height; out += w) {
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
            SetProblem("damaged JPEG: rows missing");
            JpegAbort(cinfo);
        }
        ConvertJpegRow(row[0], w, samples, out);
    }
}

// The decoded w x h pixels turned as the Exif orientation says (a new block;
// `pixels` is freed), the sizes swapped for the quarter turns. Null with the
// problem set when memory or the budget runs out.
uint32_t* TurnDecoded(uint32_t* pixels, uint32_t w, uint32_t h, int orientation, int32_t* width, int32_t* height)
{
    if (orientation == 1) return pixels;
    uint32_t* turned = Orient(pixels, w, h, orientation);
    StackheapFree(pixels);
    if (!turned) return nullptr;
    if (orientation >= 5) {
        if (width) *width = int32_t(h);
        if (height) *height = int32_t(w);
    }
    return turned;
}

uint32_t* JpgFrom(pFILE* file, int32_t* width, int32_t* height, const picture_limit_t& limit)
{
    // The decoder reads the raw stream, not the handle's memory copy.
    std::FILE* stream = pfstream(file);
    if (!stream) {
        SetProblem("a JPEG compressed inside the archive (it must be stored)");
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    jpeg_error_t err;
    // Zeroed so that destroying after an early jump is safe.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.default_emit = err.mgr.emit_message;
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmitMessage;
    // Assigned after the jump target is armed, read after a jump: volatile.
    uint32_t* volatile pixels = nullptr;
    if (setjmp(err.jump)) {  // the one cleanup, for every failure from here on
        jpeg_destroy_decompress(&cinfo);
        StackheapFree(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    const int orientation = ReadJpegHeader(&cinfo, stream, width, height, limit);
    const jpeg_samples_t samples = StartJpegDecode(&cinfo);
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    pixels = NewPicture<uint32_t>(int32_t(w), int32_t(h));
    if (!pixels) JpegAbort(&cinfo);
    DecodeJpegRows(&cinfo, samples, pixels);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return TurnDecoded(pixels, w, h, orientation, width, height);
}

// What the first bytes say; IMAGE_UNKNOWN also when memory runs out.
image_kind_t KindOfFile(pFILE* file)
{
    data_bytes_t head;
    if (!ReadDataHandle(file, 3, &head)) return IMAGE_UNKNOWN;
    const std::span<const uint8_t> b = head.bytes;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return IMAGE_BMP;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return IMAGE_JPEG;
    return IMAGE_UNKNOWN;
}

}  // namespace

image_kind_t ImageKindByName(const char* name)
{
    if (HasExtension(name, {"bmp", "dib"})) return IMAGE_BMP;
    if (HasExtension(name, {"jpg", "jpeg", "jpe", "jfif"})) return IMAGE_JPEG;
    return IMAGE_UNKNOWN;
}

image_kind_t ImageKindByContent(const char* name)
{
    pFILE* file = pfopen(name, "rb");
    if (!file) return IMAGE_MISSING;
    file_closer_t closer{file};
    return KindOfFile(file);
}

bitmap_t LoadPicture(const char* name, image_kind_t named, const picture_limit_t& limit)
{
    ClearNotes();
    bitmap_t bitmap;
    pFILE* file = OpenImage(name);
    if (!file) return bitmap;
    file_closer_t closer{file};
    // What the first bytes say wins; a file they do not name is tried as the
    // kind its name gives, which then says what is wrong with it.
    const image_kind_t found = KindOfFile(file);
    const image_kind_t kind = found != IMAGE_UNKNOWN ? found : named;
    if (kind == IMAGE_BMP)
        bitmap.pixels = Bmp32From(file, &bitmap.width, &bitmap.height, limit);
    else if (kind == IMAGE_JPEG)
        bitmap.pixels = JpgFrom(file, &bitmap.width, &bitmap.height, limit);
    if (!bitmap.pixels) {
        bitmap.width = bitmap.height = 0;
        if (found == IMAGE_UNKNOWN) SetProblem("not a picture (neither BMP nor JPEG)");
    }
    return bitmap;
}

bitmap_t LoadBitmap32(const char* name, const picture_limit_t& limit)
{
    const image_kind_t named = ImageKindByName(name);
    return LoadPicture(name, named == IMAGE_UNKNOWN ? IMAGE_JPEG : named, limit);
}

const char* PictureNameProblem(const char* name)
{
    static char text[96];
    const image_kind_t named = ImageKindByName(name);
    const image_kind_t found = ImageKindByContent(name);
    if ((named != IMAGE_BMP && named != IMAGE_JPEG) || (found != IMAGE_BMP && found != IMAGE_JPEG) || named == found)
        return nullptr;
    std::snprintf(text, sizeof text, "a %s file named as a %s (it loads, but rename it)",
                  found == IMAGE_BMP ? "BMP" : "JPEG", named == IMAGE_BMP ? "BMP" : "JPEG");
    return text;
}

bool PictureSizeFromBytes(std::span<const uint8_t> head, int32_t* width, int32_t* height)
{
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
        bmp_info_t info;
        int32_t rows = 0;
        if (!ReadBmpHeaders(head, &info, width, &rows)) return false;
        if (height) *height = info.height;
        return true;
    }
    // A JPEG: the markers up to the first frame header, each a length and
    // its bytes (the restart markers and TEM stand alone).
    byte_reader_t rd{head};
    rd.big_endian = true;
    if (rd.U8() != 0xFF || rd.U8() != 0xD8) return false;
    while (!rd.failed) {
        if (rd.U8() != 0xFF) return false;
        uint8_t marker = rd.U8();
        while (marker == 0xFF && !rd.failed) marker = rd.U8();  // fill bytes
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        const uint16_t length = rd.U16();
        if (length < 2) return false;
        byte_reader_t segment = rd.Sub(length - 2u);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) continue;
        segment.Skip(1);  // precision
        const uint16_t rows = segment.U16(), columns = segment.U16();
        if (segment.failed) return false;
        if (width) *width = columns;
        if (height) *height = rows;
        return true;
    }
    return false;
}

namespace {

// Catmull-Rom's cubic: sharp, without the overshoot of wider kernels.
float CubicWeight(float x)
{
    x = std::fabs(x);
    if (x < 1.0f) return (1.5f * x - 2.5f) * x * x + 1.0f;
    if (x < 2.0f) return ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
    return 0.0f;
}

// The taps of one axis: for each output position `taps` source indices
// (clamped at the edges) and their normalised weights.
struct axis_taps_t {
    int taps = 0;
    std::vector<float> weights;  // taps per output position
    std::vector<int32_t> index;  // taps per output position: clamped source indices
};

axis_taps_t AxisTaps(int32_t source, int32_t out)
{
    axis_taps_t a;
    const float scale = float(out) / float(source);
    // Shrinking widens the kernel so that every source pixel is heard.
    const float stretch = scale < 1.0f ? 1.0f / scale : 1.0f;
    const float support = 2.0f * stretch;
    a.taps = int(std::ceil(2.0f * support)) + 1;
    a.weights.resize(size_t(out) * size_t(a.taps));
    a.index.resize(size_t(out) * size_t(a.taps));
    for (int32_t o = 0; o < out; o++) {
        const float centre = (float(o) + 0.5f) / scale - 0.5f;
        const int32_t first = int32_t(std::floor(centre - support)) + 1;
        float sum = 0.0f;
        for (int t = 0; t < a.taps; t++) {
            const float w = CubicWeight((float(first + t) - centre) / stretch);
            a.weights[size_t(o) * size_t(a.taps) + size_t(t)] = w;
            a.index[size_t(o) * size_t(a.taps) + size_t(t)] = std::clamp(first + t, 0, source - 1);
            sum += w;
        }
        for (int t = 0; t < a.taps; t++) a.weights[size_t(o) * size_t(a.taps) + size_t(t)] /= sum;
    }
    return a;
}

uint32_t Channel8(float v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); }

}  // namespace

uint32_t* ScalePicture(const uint32_t* source, int32_t source_width, int32_t source_height, int32_t width,
                       int32_t height)
{
    if (!source || source_width <= 0 || source_height <= 0 || !SaneSize(width, height)) {
        SetProblem("no picture to scale");
        return nullptr;
    }
    uint32_t* out = NewPicture<uint32_t>(width, height);
    if (!out) return nullptr;
    const axis_taps_t across = AxisTaps(source_width, width), down = AxisTaps(source_height, height);
    // Each output row: the source rows under it weighted into one row of
    // channels, then that row filtered across.
    std::vector<float> row(size_t(source_width) * 3);
    for (int32_t y = 0; y < height; y++) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (int t = 0; t < down.taps; t++) {
            const float w = down.weights[size_t(y) * size_t(down.taps) + size_t(t)];
            if (w == 0.0f) continue;
            const uint32_t* in =
                source + size_t(down.index[size_t(y) * size_t(down.taps) + size_t(t)]) * size_t(source_width);
            for (int32_t x = 0; x < source_width; x++) {
                row[3 * size_t(x)] += w * float((in[x] >> 16) & 0xFF);
                row[3 * size_t(x) + 1] += w * float((in[x] >> 8) & 0xFF);
                row[3 * size_t(x) + 2] += w * float(in[x] & 0xFF);
            }
        }
        uint32_t* dst = out + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; x++) {
            float r = 0, g = 0, b = 0;
            for (int t = 0; t < across.taps; t++) {
                const float w = across.weights[size_t(x) * size_t(across.taps) + size_t(t)];
                const size_t i = 3 * size_t(across.index[size_t(x) * size_t(across.taps) + size_t(t)]);
                r += w * row[i];
                g += w * row[i + 1];
                b += w * row[i + 2];
            }
            dst[x] = Channel8(r) << 16 | Channel8(g) << 8 | Channel8(b);
        }
    }
    return out;
}
