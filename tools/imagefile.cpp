/*
 * Turns pixel arrays held in memory into picture files and returns 1 on success, 0 on failure. The
 * two BMP writers build the whole file in a byte vector, header first, and hand it to WriteBytes.
 * The JPEG writer instead streams one row at a time through libjpeg into an open file, and a
 * libjpeg error jumps back into it to clean up.
 */
#include "tools/imagefile.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "data/bytes.h"
#include "tools/cli.h"
#include "tools/gen.h"

namespace {

// The 54-byte file and info headers; `palette` entries follow them.
std::vector<uint8_t> BmpHeader(int width, int height, int bits, int palette, uint32_t image_bytes)
{
    std::vector<uint8_t> b{'B', 'M'};
    // Pixel data starts after the palette at four bytes an entry: 54 with none, 54 + 4 * 256 =
    // 1078 with 256.
    const uint32_t offset = 54 + 4 * palette;
    PutLE32(b, offset + image_bytes);
    PutLE32(b, 0);
    PutLE32(b, offset);
    PutLE32(b, 40);
    PutLE32(b, static_cast<uint32_t>(width));
    PutLE32(b, static_cast<uint32_t>(height));  // positive: rows bottom-up
    PutLE16(b, 1);
    PutLE16(b, static_cast<unsigned>(bits));
    PutLE32(b, 0);  // uncompressed
    PutLE32(b, image_bytes);
    PutLE32(b, 2835);
    PutLE32(b, 2835);
    PutLE32(b, static_cast<uint32_t>(palette));
    PutLE32(b, 0);
    return b;
}

// mgr must stay the first member: libjpeg hands back a pointer to it, which JpegErrorExit casts to
// the whole struct.
struct jpeg_error_jump_t {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default ends the process.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpeg_error_jump_t*>(cinfo->err)->jump, 1); }

}  // namespace

int WriteBMP24(const char* path, const uint32_t* pixels, int width, int height)
{
    // Rounds up to a multiple of 4: width 5 gives 15 bytes, so row is 16 with one pad byte.
    const int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> b = BmpHeader(width, height, 24, 0, static_cast<uint32_t>(row * height));
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* p = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            b.push_back(p[x] & 0xFF);
            b.push_back((p[x] >> 8) & 0xFF);
            b.push_back((p[x] >> 16) & 0xFF);
        }
        for (int pad = width * 3; pad < row; ++pad) b.push_back(0);
    }
    return WriteBytes(path, b) ? 1 : 0;
}

int WriteBMP8(const char* path, const uint8_t* pixels, int width, int height)
{
    const int row = (width + 3) & ~3;
    std::vector<uint8_t> b = BmpHeader(width, height, 8, 256, static_cast<uint32_t>(row * height));
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * width;
        b.insert(b.end(), p, p + width);
        for (int pad = width; pad < row; ++pad) b.push_back(0);
    }
    return WriteBytes(path, b) ? 1 : 0;
}

int WriteJPEG(const char* path, const uint32_t* pixels, int width, int height, int quality)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        ToolSay(std::string(path) + ": cannot write");
        return 0;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_jump_t err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which fills in every handler and would overwrite this one.
    err.mgr.error_exit = JpegErrorExit;
    // Built before setjmp, so that a jump back skips no destructor and the vector is still freed
    // on the error path.
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        ToolSay(std::string(path) + ": JPEG encoding failed");
        return 0;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* p = pixels + static_cast<size_t>(cinfo.next_scanline) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<JSAMPLE>((p[x] >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<JSAMPLE>((p[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<JSAMPLE>(p[x] & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(f) == 0 ? 1 : 0;
}
