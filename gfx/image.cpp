// Image loaders: BMP by hand, JPEG through libjpeg's 6b interface. Every file
// is opened through the data archive; every block comes from the stack heap.
#include "gfx/image.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"

namespace {

char problem[160] = "";

void SetProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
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

// ---- BMP ----------------------------------------------------------------------

constexpr size_t kFileHeader = 14;
constexpr size_t kCoreHeader = 12;                      // BITMAPCOREHEADER
constexpr size_t kInfoHeader = 40;                      // BITMAPINFOHEADER
constexpr size_t kMaxHeader = 124;                      // BITMAPV5HEADER
constexpr size_t kMasksAt = kFileHeader + kInfoHeader;  // bit fields follow INFO
// Enough for every header, its bit fields and a full 256-entry palette.
constexpr size_t kHeadBytes = kFileHeader + kMaxHeader + 16 + 256 * 4;

enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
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
    if (header != kCoreHeader && header != 40 && header != 52 && header != 56 && header != 108 && header != 124) {
        SetProblem("unsupported BMP: header of %u bytes (%s)", header,
                   header == 16 || header == 64 ? "OS/2 2.x" : "unknown kind");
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
        if (bits != 16 && bits != 32) {
            SetProblem("unsupported BMP: bit fields with %d bits per pixel", bits);
            return false;
        }
        return true;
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
    const size_t entry = IsCore(*info) ? 3 : 4;
    size_t count = info->colours;
    if (count == 0 || count > (size_t{1} << bits)) count = size_t{1} << bits;
    // The palette ends where the pixels start, or at the end of the file.
    const size_t at = info->palette_at;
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

// Reads the header and pixel bytes of an open file.
bool ReadBmp(pFILE* file, bmp_info_t* info, data_bytes_t* bytes, int32_t* width, int32_t* height)
{
    data_bytes_t head;
    if (!ReadDataHandle(file, kHeadBytes, &head)) {
        SetProblem("out of memory");
        return false;
    }
    if (!ParseBmp(head.bytes, head.file_size, info, width, height)) return false;
    if (!ReadDataHandle(file, info->data_offset + PixelBytes(*info), bytes)) {
        SetProblem("out of memory");
        return false;
    }
    return true;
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
    while (fy < info.height && rd.Left() >= 2) {
        const unsigned count = rd.U8(), value = rd.U8();
        if (count) {
            for (unsigned i = 0; i < count; ++i) put(rle4 ? (i & 1 ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++fy;
        } else if (value == 1) {
            break;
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
    auto* out = static_cast<Pixel*>(StackheapAlloc(sizeof(Pixel) * size_t(ww) * size_t(wh)));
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

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    SetProblem("damaged JPEG: %s", text);
    std::longjmp(reinterpret_cast<jpeg_error_t*>(cinfo->err)->jump, 1);
}

// libjpeg only warns about damaged or truncated data and fills the rest of
// the picture with gray; such a file counts as corrupt and is refused.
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
        default:
            break;
        }
    }
    err->default_emit(cinfo, level);
}

// The orientation (1..8) in an Exif APP1 marker's first directory; 1 when
// the file has none or it cannot be read.
int ExifOrientation(const jpeg_decompress_struct& cinfo)
{
    constexpr uint16_t kOrientation = 0x0112, kShort = 3;  // tag, type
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
            if (tag == kOrientation && type == kShort) {
                const uint32_t v = e.U16();  // left-justified in the value field
                return v >= 1 && v <= 8 ? int(v) : 1;
            }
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
    auto* out = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(w) * size_t(h)));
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

namespace {

pFILE* OpenImage(const char* name)
{
    pFILE* file = pfopen(name, "rb");
    if (!file) SetProblem("not found");
    return file;
}

uint32_t* Bmp32From(pFILE* file, int32_t* width, int32_t* height)
{
    bmp_info_t info;
    data_bytes_t bytes;
    if (!ReadBmp(file, &info, &bytes, width, height)) return nullptr;
    auto* pixels = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(info.width) * size_t(info.height)));
    if (!pixels) {
        SetProblem("out of memory");
        return nullptr;
    }
    DecodeColours(info, bytes.bytes, pixels);
    return pixels;
}

uint32_t* JpgFrom(pFILE* file, int32_t* width, int32_t* height);

}  // namespace

uint32_t* LoadBMP32(const char* name, int32_t* width, int32_t* height)
{
    problem[0] = 0;
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    return Bmp32From(file, width, height);
}

uint8_t* LoadBMP8(const char* name, int32_t* width, int32_t* height, int32_t* bytes_per_pixel)
{
    problem[0] = 0;
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    bmp_info_t info;
    data_bytes_t bytes;
    if (!ReadBmp(file, &info, &bytes, width, height)) return nullptr;
    // Only 8-bit files give indices; every other kind comes as colours.
    if (info.bits != 8) {
        auto* wide = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(info.width) * size_t(info.height)));
        if (!wide) {
            SetProblem("out of memory");
            return nullptr;
        }
        DecodeColours(info, bytes.bytes, wide);
        if (bytes_per_pixel) *bytes_per_pixel = 4;
        return reinterpret_cast<uint8_t*>(wide);
    }
    auto* indices = static_cast<uint8_t*>(StackheapAlloc(size_t(info.width) * size_t(info.height)));
    if (!indices) {
        SetProblem("out of memory");
        return nullptr;
    }
    DecodeIndices(info, bytes.bytes, indices);
    if (bytes_per_pixel) *bytes_per_pixel = 1;
    return indices;
}

uint32_t* LoadBMP32Sized(const char* name, int32_t want_width, int32_t want_height)
{
    if (want_width <= 0 || want_height <= 0) return nullptr;
    int32_t sw = 0, sh = 0;
    uint32_t* source = LoadBMP32(name, &sw, &sh);
    if (!source || (sw == want_width && sh == want_height)) return source;
    uint32_t* out = Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint8_t* LoadBMP8Sized(const char* name, int32_t want_width, int32_t want_height, int32_t* bytes_per_pixel)
{
    if (want_width <= 0 || want_height <= 0) return nullptr;
    int32_t sw = 0, sh = 0, bpp = 1;
    uint8_t* source = LoadBMP8(name, &sw, &sh, &bpp);
    if (bytes_per_pixel && source) *bytes_per_pixel = bpp;
    if (!source || (sw == want_width && sh == want_height)) return source;
    uint8_t* out = bpp == 4 ? reinterpret_cast<uint8_t*>(
                                  Resample(reinterpret_cast<const uint32_t*>(source), sw, sh, want_width, want_height))
                            : Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint32_t* LoadJPG(const char* name, int32_t* width, int32_t* height)
{
    problem[0] = 0;
    pFILE* file = OpenImage(name);
    if (!file) return nullptr;
    file_closer_t closer{file};
    return JpgFrom(file, width, height);
}

namespace {

// Leaves the decoder for JpgFrom's cleanup; the problem is set.
[[noreturn]] void JpegAbort(j_decompress_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_error_t*>(cinfo->err)->jump, 1);
}

// Reads the header, keeping the Exif marker, and checks the size before
// decoding starts: a progressive file would otherwise make the library
// buffer the whole claimed picture.
void ReadJpegHeader(j_decompress_ptr cinfo, std::FILE* stream, int32_t* width, int32_t* height)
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
// `pixels` is freed), the sizes swapped for the quarter turns. Null when
// memory runs out.
uint32_t* TurnDecoded(uint32_t* pixels, uint32_t w, uint32_t h, int orientation, int32_t* width, int32_t* height)
{
    if (orientation == 1) return pixels;
    uint32_t* turned = Orient(pixels, w, h, orientation);
    StackheapFree(pixels);
    if (!turned) {
        SetProblem("out of memory");
        return nullptr;
    }
    if (orientation >= 5) {
        if (width) *width = int32_t(h);
        if (height) *height = int32_t(w);
    }
    return turned;
}

uint32_t* JpgFrom(pFILE* file, int32_t* width, int32_t* height)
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
    ReadJpegHeader(&cinfo, stream, width, height);
    const jpeg_samples_t samples = StartJpegDecode(&cinfo);
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    pixels = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(w) * size_t(h)));
    if (!pixels) {
        SetProblem("out of memory");
        JpegAbort(&cinfo);
    }
    DecodeJpegRows(&cinfo, samples, pixels);
    const int orientation = ExifOrientation(cinfo);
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

bitmap_t LoadPicture(const char* name, image_kind_t named)
{
    problem[0] = 0;
    bitmap_t bitmap;
    pFILE* file = OpenImage(name);
    if (!file) return bitmap;
    file_closer_t closer{file};
    // What the first bytes say wins; a file they do not name is tried as the
    // kind its name gives, which then says what is wrong with it.
    const image_kind_t found = KindOfFile(file);
    const image_kind_t kind = found != IMAGE_UNKNOWN ? found : named;
    if (kind == IMAGE_BMP)
        bitmap.pixels = Bmp32From(file, &bitmap.width, &bitmap.height);
    else if (kind == IMAGE_JPEG)
        bitmap.pixels = JpgFrom(file, &bitmap.width, &bitmap.height);
    if (!bitmap.pixels) {
        bitmap.width = bitmap.height = 0;
        if (found == IMAGE_UNKNOWN) SetProblem("not a picture (neither BMP nor JPEG)");
    }
    return bitmap;
}

bitmap_t LoadBitmap32(const char* name)
{
    const image_kind_t named = ImageKindByName(name);
    return LoadPicture(name, named == IMAGE_UNKNOWN ? IMAGE_JPEG : named);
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
