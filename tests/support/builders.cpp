/*
 * Builds the files that tests feed to loaders, in memory and byte by byte: images, sounds and
 * archives, some of them with headers that claim more than they hold. The byte writer's calls
 * return the writer itself so that they chain. A length or offset that stands in front of its data
 * is handled in one of two ways: the data is built first and appended afterwards, or zeros are
 * left and SetLE32 fills them in. The helpers at the end put such bytes on disk, read files back
 * and copy fonts into place.
 */
#include "tests/support/builders.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/lzrw3.h"

namespace support {

// Writes exactly `field` bytes: a longer text is cut, a shorter one filled with zeros. A text that
// fills the field gets no terminator.
byte_writer_t& byte_writer_t::str(std::string_view s, std::size_t field)
{
    for (std::size_t i = 0; i < field; i++) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
}

byte_writer_t& byte_writer_t::zeros(std::size_t n)
{
    b.insert(b.end(), n, 0);
    return *this;
}

// The bytes must not be a view of this writer's own buffer, which may move while it grows.
byte_writer_t& byte_writer_t::append(std::span<const uint8_t> bytes)
{
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
}

void PutBE16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
}

void PutBE32(std::vector<uint8_t>& b, uint32_t v)
{
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}

// Overwrites four bytes that are already there. It does not grow the buffer: at() throws when the
// position lies beyond the end.
void SetLE32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + std::size_t(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// ---- BMP ----------------------------------------------------------------------

namespace {

constexpr uint32_t BMP_CORE = 12, BMP_OS2_SHORT = 16, BMP_INFO = 40, BMP_OS2 = 64;
constexpr uint32_t BMP_BITFIELDS = 3, BMP_ALPHABITFIELDS = 6;

// The info header, the bit fields after an INFO one, the palette and the gap.
std::vector<uint8_t> BmpInfo(const bmp_spec_t& k, std::size_t rows_size)
{
    byte_writer_t info;
    info.u32(k.header);
    if (k.header == BMP_CORE) {
        info.u16(uint16_t(k.width)).u16(uint16_t(k.height)).u16(1).u16(uint16_t(k.bits));
    } else if (k.header == BMP_OS2_SHORT) {
        info.i32(k.width).i32(k.height).u16(1).u16(uint16_t(k.bits));
    } else if (k.header == BMP_OS2) {
        // INFO's fields, then OS/2's own: units, reserved, recording,
        // rendering, two sizes, colour encoding, identifier (all 0).
        info.i32(k.width).i32(k.height).u16(1).u16(uint16_t(k.bits)).u32(k.compression);
        info.u32(uint32_t(rows_size)).u32(2835).u32(2835).u32(uint32_t(k.palette)).u32(0);
        info.zeros(24);
    } else {
        info.i32(k.width).i32(k.height).u16(1).u16(uint16_t(k.bits)).u32(k.compression);
        info.u32(uint32_t(rows_size)).u32(2835).u32(2835).u32(uint32_t(k.palette)).u32(0);
        // A 52-byte header is the 40-byte one with three masks inside, a 56-byte one has the
        // fourth as well; 108 and up go on with the colour space and zeros to their full size.
        const int in_header = k.header >= 56 ? 4 : k.header >= 52 ? 3 : 0;
        for (int i = 0; i < in_header; ++i) info.u32(k.masks[i]);
        if (k.header >= 108) {
            info.u32(0x73524742);  // "sRGB"
            info.b.resize(k.header, 0);
        }
    }
    // With the 40-byte header the masks follow it; the larger ones already hold them inside, so
    // writing them again would shift the palette.
    const bool fields = k.compression == BMP_BITFIELDS || k.compression == BMP_ALPHABITFIELDS;
    if (fields && k.header == BMP_INFO)
        for (int i = 0; i < (k.compression == BMP_ALPHABITFIELDS ? 4 : 3); ++i) info.u32(k.masks[i]);
    for (int i = 0; i < k.palette; ++i) {
        // Without a colour function the palette is a grey ramp: entry 5 is 0x050505. Colours are
        // 0xRRGGBB and go out low byte first, as blue, green, red.
        const uint32_t c = k.colour ? k.colour(i) : uint32_t(i) * 0x010101u;
        info.u8(uint8_t(c)).u8(uint8_t(c >> 8)).u8(uint8_t(c >> 16));
        if (k.palette_entry ? k.palette_entry == 4 : k.header != BMP_CORE) info.u8(0);
    }
    info.b.resize(info.b.size() + std::size_t(k.gap), 0x5A);
    return info.b;
}

std::vector<uint8_t> BmpRows(const bmp_spec_t& k)
{
    if (!k.rle.empty()) return k.rle;
    const int h = k.height < 0 ? -k.height : k.height;
    // Rows are rounded up to 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 * 4 =
    // 16 bytes of stride, of which 15 are used.
    const std::size_t stride = (std::size_t(k.width) * std::size_t(k.bits) + 31) / 32 * 4;
    const std::size_t used = (std::size_t(k.width) * std::size_t(k.bits) + 7) / 8;
    std::vector<uint8_t> rows;
    for (int fy = 0; fy < h; ++fy) {
        // A positive height stores the bottom row first, a negative one the top row. Either way
        // the pixel function sees y = 0 as the top.
        const int y = k.height < 0 ? fy : h - 1 - fy;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < k.width; ++x) {
            const uint32_t v = k.pixel(x, y);
            const std::size_t bit = std::size_t(x) * std::size_t(k.bits);
            // Small pixels fill a byte from its high bits: at 4 bits, x = 0 is shifted by 4 and x
            // = 1 by 0. The value is not masked, so one too large for its bits would spill into
            // its neighbour.
            if (k.bits < 8)
                row[bit / 8] |= uint8_t(v << (8 - k.bits - bit % 8));
            else
                for (int b = 0; b < k.bits / 8 && b < 4; ++b) row[bit / 8 + std::size_t(b)] = uint8_t(v >> (8 * b));
        }
        // Only whole padding bytes get the pad value; unused bits in the last used byte stay 0.
        std::fill(row.begin() + std::ptrdiff_t(used), row.end(), k.pad);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

}  // namespace

std::vector<uint8_t> BmpFile(const bmp_spec_t& desc)
{
    const std::vector<uint8_t> rows = BmpRows(desc);
    const std::vector<uint8_t> info = BmpInfo(desc, rows.size());
    // The pixels start after the 14-byte file header and the info part, gap included. A 40-byte
    // header with 256 four-byte palette entries gives 14 + 40 + 1024 = 1078.
    const uint32_t offset = uint32_t(14 + info.size());
    byte_writer_t file;
    file.u8('B').u8('M').u32(uint32_t(offset + rows.size())).u32(0).u32(offset);
    return file.append(info).append(rows).b;
}

std::vector<uint8_t> BmpClaiming(int32_t width, int32_t height, std::size_t bytes)
{
    // Starts from a sound 4 x 4 file and overwrites width and height, which follow the 14-byte
    // file header and the 4-byte size field. The resize then cuts or fills the file to the length
    // asked for.
    std::vector<uint8_t> file = BmpFile({.width = 4, .height = 4, .pixel = [](int, int) { return 0x808080u; }});
    SetLE32(file, 18, uint32_t(width));
    SetLE32(file, 22, uint32_t(height));
    file.resize(bytes, 0x80);
    return file;
}

std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int x, int y)>& pixel)
{
    return BmpFile({.width = width, .height = height, .bits = 24, .pixel = pixel});
}

std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint32_t(int x, int y)>& index)
{
    return BmpFile({.width = width, .height = height, .bits = 8, .palette = 256, .pixel = index});
}

// ---- JPEG ---------------------------------------------------------------------

std::vector<uint8_t> JpegFile(const jpeg_spec_t& desc)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer and may replace it as it grows, so mem and size are read
    // only after jpeg_finish_compress. Destroying the compressor does not free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(desc.width);
    c.image_height = JDIMENSION(desc.height);
    const bool gray = desc.space == jpeg_space_t::gray;
    const bool four = desc.space == jpeg_space_t::cmyk || desc.space == jpeg_space_t::ycck;
    c.input_components = gray ? 1 : four ? 4 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
    // Needs the input colour space set first and resets the other parameters, so the choices below
    // have to come after it.
    jpeg_set_defaults(&c);
    if (desc.space == jpeg_space_t::ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, desc.quality, TRUE);
    if (!desc.subsample)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (desc.progressive) jpeg_simple_progression(&c);
    c.arith_code = desc.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    // A marker can go in only between the start of compression and the first scanline.
    if (!desc.app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, desc.app1.data(), unsigned(desc.app1.size()));
    std::vector<JSAMPLE> row(std::size_t(desc.width) * std::size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < desc.width; ++x) {
            const uint32_t v = desc.pixel(x, y);
            JSAMPLE* p = &row[std::size_t(x) * std::size_t(c.input_components)];
            if (gray) {
                p[0] = JSAMPLE(v & 0xFF);
                continue;
            }
            p[0] = JSAMPLE(v >> 16);
            p[1] = JSAMPLE(v >> 8);
            p[2] = JSAMPLE(v);
            if (four) p[3] = 255;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
}

std::vector<uint8_t> ExifBlock(int orientation, bool big_endian, uint16_t type)
{
    byte_writer_t b;
    // The length is given because the text holds zero bytes, which would end a plain C string
    // early.
    b.str(std::string_view("Exif\0\0", 6), 6);
    auto u16 = [&](uint32_t v) { big_endian ? b.be16(uint16_t(v)) : b.u16(uint16_t(v)); };
    auto u32 = [&](uint32_t v) { big_endian ? b.be32(v) : b.u32(v); };
    b.str(big_endian ? "MM" : "II", 2);
    u16(42);
    u32(8);       // the first directory's offset
    u16(1);       // one entry
    u16(0x0112);  // Orientation
    u16(type);
    u32(1);
    // The value, left-justified in the 4 bytes.
    const int bytes = type == 1 || type == 6 ? 1 : type == 4 || type == 9 ? 4 : 2;
    // A short value must come before its padding: a big-endian 6 is 00 06 00 00. Written as one
    // 32-bit number it would be 00 00 00 06, and a reader of two bytes would see 0.
    if (bytes == 1) {
        b.u8(uint8_t(orientation)).zeros(3);
    } else if (bytes == 2) {
        u16(uint32_t(orientation));
        u16(0);
    } else {
        u32(uint32_t(orientation));
    }
    u32(0);  // no next directory
    return b.b;
}

std::size_t JpegFrameAt(std::span<const uint8_t> jpeg)
{
    std::size_t at = 2;  // after SOI
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        // Frame headers lie in C0 to CF, except for C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding). The result is the offset of the 0xFF; 0 means none was found.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return at;
        if (marker == 0xDA) return 0;
        // The length counts its own two bytes but not the marker's: a segment of length 16 at
        // offset 2 puts the next at 20.
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
}

// ---- WAV and archives ---------------------------------------------------------

std::vector<uint8_t> WavFile(uint32_t rate, int channels, int bits, const std::vector<uint8_t>& samples,
                             int64_t declared_length)
{
    // A negative declared length means the real one. Other values go into the header as given,
    // whatever number of samples follows.
    const uint32_t len = declared_length < 0 ? uint32_t(samples.size()) : uint32_t(declared_length);
    const uint32_t block = uint32_t(channels * bits / 8);
    byte_writer_t w;
    // 36 is what follows the RIFF size field besides the samples: 4 for "WAVE", 24 for the fmt
    // chunk, 8 for the data header.
    w.str("RIFF", 4).u32(36 + len).str("WAVEfmt ", 8);
    w.u32(16);                  // fmt chunk size
    w.u16(1);                   // PCM
    w.u16(uint16_t(channels));  // offset 22
    w.u32(rate);                // offset 24
    w.u32(rate * block);        // bytes per second
    w.u16(uint16_t(block));     // block align
    w.u16(uint16_t(bits));      // offset 34
    w.str("data", 4).u32(len);  // length at offset 40
    return w.append(samples).b;
}

archive_member_t StoredMember(std::string name, std::span<const uint8_t> bytes)
{
    return {std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end()), ARCHIVE_STORED, uint32_t(bytes.size())};
}

archive_member_t StoredMember(std::string name, std::string_view text)
{
    return StoredMember(std::move(name), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

archive_member_t PackedMember(std::string name, std::span<const uint8_t> bytes)
{
    // The block starts at the largest size packing can need and is then cut to what was used; the
    // member keeps the unpacked length beside it.
    std::vector<uint8_t> block(Lzrw3MaxBlock(bytes.size()));
    std::size_t n = 0;
    lzrw3_compress(bytes.data(), bytes.size(), block.data(), &n);
    block.resize(n);
    return {std::move(name), std::move(block), ARCHIVE_LZRW3, uint32_t(bytes.size())};
}

archive_member_t PackedMember(std::string name, std::string_view text)
{
    return PackedMember(std::move(name), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> ArchiveFile(const std::vector<archive_member_t>& members)
{
    byte_writer_t file;
    file.str("VUSKPACK", 8).zeros(8);  // the directory's offset and count follow below
    std::vector<uint32_t> offsets;
    for (const archive_member_t& m : members) {
        offsets.push_back(uint32_t(file.b.size()));
        file.append(m.stored);
    }
    // Has to run before the directory is appended, as the file's length at this moment is the
    // directory's offset. The members start at 16, right after the header.
    SetLE32(file.b, 8, uint32_t(file.b.size()));
    SetLE32(file.b, 12, uint32_t(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const archive_member_t& m = members[i];
        file.u32(offsets[i]).u32(m.method).u32(uint32_t(m.stored.size())).u32(m.size);
        file.str(m.name, ARCHIVE_NAME_SIZE);
    }
    return file.b;
}

// ---- Files --------------------------------------------------------------------

std::string ReadFile(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    const std::u8string name = path.u8string();  // the byte layer takes UTF-8 names
    if (ReadPlainFile(reinterpret_cast<const char*>(name.c_str()), &bytes, SIZE_MAX) != PLAIN_READ_OK) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::error_code ec;
    // An error here is not looked at, since opening the file below then fails.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* f = std::fopen(path.c_str(), "wb");
#endif
    if (!f) return false;
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && wrote;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    return WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool CopyDejaVu(const char* face, const std::filesystem::path& to)
{
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path("/usr/share/fonts/truetype/dejavu") / face, to,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

bool CopyVerdana(const std::filesystem::path& dir)
{
    const char* faces[][2] = {{"DejaVuSans.ttf", "verdana.TTF"},
                              {"DejaVuSans-Bold.ttf", "verdanaB.TTF"},
                              {"DejaVuSans-Oblique.ttf", "verdanaI.TTF"},
                              {"DejaVuSans-BoldOblique.ttf", "verdanaZ.TTF"}};
    // Stops at the first font that cannot be copied; those copied before it stay.
    for (const auto& f : faces)
        if (!CopyDejaVu(f[0], dir / f[1])) return false;
    return true;
}

}  // namespace support
