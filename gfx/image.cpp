// Image loaders: BMP by hand, JPEG through libjpeg's 6b interface. Every file
// is opened through the data archive; every block comes from the stack heap.
#include "gfx/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "data/archive.h"
#include "data/stackheap.h"

namespace {

// Fixed BMP layout: the header's data-offset field is not consulted.
constexpr long kBmpWidthOffset = 18;
constexpr long kBmpDepthOffset = 28;
constexpr long kBmpRows24Offset = 54;                  // header only
constexpr long kBmpRows8Offset = 54 + 256 * 4;         // header + 256-entry palette

// Closes the handle when the loader leaves by any road.
struct file_closer_t {
    pFILE* file;
    ~file_closer_t() { pfclose(file); }
};

bool ReadMagic(pFILE* file)
{
    unsigned char magic[2];
    return pfread(magic, 1, 2, file) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

bool ReadInt32(pFILE* file, int32_t* value)
{
    unsigned char b[4];
    if (pfread(b, 1, 4, file) != 4)
        return false;
    *value = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                  uint32_t{b[3]} << 24);
    return true;
}

// Sizes from a file are outside input: refuse them before allocating.
bool SaneSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           int64_t{width} * height <= IMAGE_MAX_PIXELS;
}

// Moves to an absolute offset; false when the file is shorter (a member's
// seek clamps instead of failing, so the position is checked).
bool SeekTo(pFILE* file, long offset)
{
    pfseek(file, offset, SEEK_SET);
    return pftell(file) == offset;
}

// Reads width and height at offset 18 into *w, *h, reporting each through
// the caller's (optional) pointers as soon as it is read.
bool ReadSize(pFILE* file, int32_t* w, int32_t* h, int32_t* width, int32_t* height)
{
    if (!SeekTo(file, kBmpWidthOffset) || !ReadInt32(file, w))
        return false;
    if (width)
        *width = *w;
    if (!ReadInt32(file, h))
        return false;
    if (height)
        *height = *h;
    return SaneSize(*w, *h);
}

// Nearest-neighbour resampling with the float accumulators the loaders have
// always used, for 4-byte and 1-byte pixels. The index is kept inside the
// source should float drift reach its edge.
template <typename Pixel>
Pixel* Resample(const Pixel* source, int32_t sw, int32_t sh, int32_t ww, int32_t wh)
{
    auto* out = static_cast<Pixel*>(StackheapAlloc(sizeof(Pixel) * size_t(ww) * size_t(wh)));
    if (!out)
        return nullptr;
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

// libjpeg reports through these; the jump returns to LoadJPG's cleanup.
struct jpeg_error_t {
    jpeg_error_mgr mgr;
    void (*default_emit)(j_common_ptr, int);
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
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

}  // namespace

uint32_t* LoadBMP32(const char* name, int32_t* width, int32_t* height)
{
    pFILE* file = pfopen(name, "rb");
    if (!file)
        return nullptr;
    file_closer_t closer{file};
    int32_t w = 0, h = 0;
    if (!ReadMagic(file) || !ReadSize(file, &w, &h, width, height))
        return nullptr;

    const size_t pad = (4 - (3 * size_t(w)) % 4) % 4;
    const size_t row_bytes = 3 * size_t(w) + pad;
    const size_t scratch_bytes = row_bytes * size_t(h);
    auto* pixels = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(w) * size_t(h)));
    auto* scratch = static_cast<unsigned char*>(StackheapAlloc(scratch_bytes));
    if (!pixels || !scratch) {
        StackheapFree(pixels);
        StackheapFree(scratch);
        return nullptr;
    }
    // One bulk read; a file shorter than its header claims leaves the
    // missing rows black.
    size_t got = SeekTo(file, kBmpRows24Offset) ? pfread(scratch, 1, scratch_bytes, file) : 0;
    std::memset(scratch + got, 0, scratch_bytes - got);

    const unsigned char* in = scratch;
    for (int32_t y = h - 1; y >= 0; --y) {
        uint32_t* out = pixels + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x, in += 3)
            out[x] = uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16;
        in += pad;
    }
    StackheapFree(scratch);
    return pixels;
}

uint8_t* LoadBMP8(const char* name, int32_t* width, int32_t* height, int32_t* bytes_per_pixel)
{
    pFILE* file = pfopen(name, "rb");
    if (!file)
        return nullptr;
    int depth = -1;
    if (ReadMagic(file) && SeekTo(file, kBmpDepthOffset))
        depth = pfgetc(file);
    if (depth != 8) {
        pfclose(file);
        if (depth < 0)
            return nullptr;
        uint8_t* wide = reinterpret_cast<uint8_t*>(LoadBMP32(name, width, height));
        if (wide && bytes_per_pixel)
            *bytes_per_pixel = 4;
        return wide;
    }
    file_closer_t closer{file};
    int32_t w = 0, h = 0;
    if (!ReadSize(file, &w, &h, width, height))
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(StackheapAlloc(size_t(w) * size_t(h)));
    if (!bytes)
        return nullptr;
    const bool has_rows = SeekTo(file, kBmpRows8Offset);
    const int pad = (4 - w % 4) % 4;
    for (int32_t y = h - 1; y >= 0; --y) {
        uint8_t* out = bytes + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            // Past the end a loose file answers -1 and a member 0: both black.
            const int c = has_rows ? pfgetc(file) : 0;
            out[x] = c < 0 ? 0 : uint8_t(c);
        }
        for (int i = 0; i < pad && has_rows; ++i)
            pfgetc(file);
    }
    if (bytes_per_pixel)
        *bytes_per_pixel = 1;
    return bytes;
}

uint32_t* LoadBMP32Sized(const char* name, int32_t want_width, int32_t want_height)
{
    if (want_width <= 0 || want_height <= 0)
        return nullptr;
    int32_t sw = 0, sh = 0;
    uint32_t* source = LoadBMP32(name, &sw, &sh);
    if (!source || (sw == want_width && sh == want_height))
        return source;
    uint32_t* out = Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint8_t* LoadBMP8Sized(const char* name, int32_t want_width, int32_t want_height,
                       int32_t* bytes_per_pixel)
{
    if (want_width <= 0 || want_height <= 0)
        return nullptr;
    int32_t sw = 0, sh = 0, bpp = 1;
    uint8_t* source = LoadBMP8(name, &sw, &sh, &bpp);
    if (bytes_per_pixel && source)
        *bytes_per_pixel = bpp;
    if (!source || (sw == want_width && sh == want_height))
        return source;
    uint8_t* out =
        bpp == 4 ? reinterpret_cast<uint8_t*>(Resample(reinterpret_cast<const uint32_t*>(source),
                                                       sw, sh, want_width, want_height))
                 : Resample(source, sw, sh, want_width, want_height);
    StackheapFree(source);
    return out;
}

uint32_t* LoadJPG(const char* name, int32_t* width, int32_t* height)
{
    pFILE* file = pfopen(name, "rb");
    if (!file)
        return nullptr;
    // The decoder reads the raw stream, not the handle's memory copy.
    std::FILE* stream = pfstream(file);
    if (!stream) {
        pfclose(file);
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
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        StackheapFree(pixels);
        pfclose(file);
        return nullptr;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, stream);
    jpeg_read_header(&cinfo, TRUE);
    if (width)
        *width = int32_t(cinfo.image_width);
    if (height)
        *height = int32_t(cinfo.image_height);
    // Checked before decoding starts: a progressive file would otherwise make
    // the library buffer the whole claimed picture.
    if (cinfo.image_width > uint32_t(IMAGE_MAX_SIDE) ||
        cinfo.image_height > uint32_t(IMAGE_MAX_SIDE) ||
        !SaneSize(int32_t(cinfo.image_width), int32_t(cinfo.image_height)))
        std::longjmp(err.jump, 1);
    // Always RGB: a grayscale file comes out as gray triples, a file the
    // library cannot convert fails in jpeg_start_decompress.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const uint32_t w = cinfo.output_width;
    const uint32_t h = cinfo.output_height;
    if (cinfo.output_components != 3 || w != cinfo.image_width || h != cinfo.image_height)
        std::longjmp(err.jump, 1);
    const JDIMENSION row_stride = w * 3;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                JPOOL_IMAGE, row_stride, 1);
    pixels = static_cast<uint32_t*>(StackheapAlloc(4 * size_t(w) * size_t(h)));
    if (!pixels)
        std::longjmp(err.jump, 1);

    uint32_t* out = pixels;
    while (cinfo.output_scanline < h) {
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            std::longjmp(err.jump, 1);
        const JSAMPLE* in = row[0];
        for (uint32_t i = 0; i < w; ++i, in += 3)
            out[i] = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | uint32_t{in[2]};
        out += w;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    pfclose(file);
    return pixels;
}

bitmap_t LoadBitmap32(const char* name)
{
    bitmap_t bitmap;
    bitmap.pixels = LoadBMP32(name, &bitmap.width, &bitmap.height);
    if (!bitmap.pixels)
        bitmap.pixels = LoadJPG(name, &bitmap.width, &bitmap.height);
    if (!bitmap.pixels)
        bitmap.width = bitmap.height = 0;
    return bitmap;
}
