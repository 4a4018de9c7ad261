// Files of the formats the loaders read, built by the tests, benchmarks and
// fuzzers from a known construction: a little-endian (and big-endian) byte
// writer, BMPs of every kind, JPEGs through libjpeg's encoder, WAVs, data
// archives; and whole-file writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/bytes.h"

namespace support {

// Appends values to `b`: little-endian (the formats of the magazine) unless
// named big-endian. Each call returns the writer, so calls chain.
// Big-endian values appended to a byte vector (the little-endian ones are
// data/bytes.h's PutLE16, PutLE32 and PutF32).
void PutBE16(std::vector<uint8_t>& b, unsigned v);
void PutBE32(std::vector<uint8_t>& b, uint32_t v);

struct byte_writer_t {
    std::vector<uint8_t> b;  // the bytes written so far

    byte_writer_t& u8(uint8_t v) { return append(std::span<const uint8_t>(&v, 1)); }
    byte_writer_t& u16(uint16_t v) { return Put(PutLE16, v); }
    byte_writer_t& u32(uint32_t v) { return Put(PutLE32, v); }
    byte_writer_t& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    byte_writer_t& f32(float v) { return Put(PutF32, v); }
    byte_writer_t& be16(uint16_t v) { return Put(PutBE16, v); }
    byte_writer_t& be32(uint32_t v) { return Put(PutBE32, v); }
    // `s` cut or zero-padded to `field` bytes.
    byte_writer_t& str(std::string_view s, std::size_t field);
    byte_writer_t& zeros(std::size_t n);
    byte_writer_t& append(std::span<const uint8_t> bytes);
    byte_writer_t& append(const byte_writer_t& other) { return append(other.b); }

private:
    template <typename Value>
    byte_writer_t& Put(void (*put)(std::vector<uint8_t>&, Value), std::type_identity_t<Value> v)
    {
        put(b, v);
        return *this;
    }
};

// Writes v little-endian over the bytes at `at` (which must exist): for a
// field known only later, or a header field a test damages.
void SetLE32(std::vector<uint8_t>& b, std::size_t at, uint32_t v);

// ---- BMP ----------------------------------------------------------------------

// One BMP file of any kind the loader reads or refuses. Rows are written
// bottom-up (top-down for a negative height), each padded to 4 bytes.
struct bmp_spec_t {
    int32_t width = 1, height = 1;  // negative height: rows top-down
    int bits = 24;
    uint32_t header = 40;      // 12 CORE, 40 INFO, 52/56 INFO with masks, 108 V4, 124 V5, 16/64 OS/2 2.x
    uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
    // Palette entries written (the header names their count), entry i as
    // 0x00RRGGBB from `colour`; without it a grey ramp, i * 0x010101.
    int palette = 0;
    std::function<uint32_t(int i)> colour = nullptr;
    uint32_t masks[4] = {};  // red, green, blue, alpha: in the header (52+) or after an INFO one
    int gap = 0;             // bytes (0x5A) between the palette or masks and the rows
    uint8_t pad = 0;         // the value of the bytes that pad each row
    // The value stored for pixel (x, y), y from the top: a palette index for
    // 1..8 bits, otherwise bits / 8 bytes little-endian (24 bits: 0x00RRGGBB).
    std::function<uint32_t(int x, int y)> pixel = nullptr;
    std::vector<uint8_t> rle = {};  // RLE4 and RLE8: the compressed rows, instead of `pixel`
    int palette_entry = 0;          // bytes an entry takes; 0: the header's own (3 for CORE, else 4)
};

std::vector<uint8_t> BmpFile(const bmp_spec_t& desc);

// A 24-bit BMP of `bytes` bytes whose header says width x height: a small
// file that claims a picture far larger than itself (its pixels missing).
std::vector<uint8_t> BmpClaiming(int32_t width, int32_t height, std::size_t bytes = 118);

// A 24-bit BMP of pixel(x, y) = 0x00RRGGBB, y from the top.
std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int x, int y)>& pixel);

// An 8-bit BMP with a 256-entry grey palette (entry i is i * 0x010101) of
// the indices index(x, y), y from the top.
std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint32_t(int x, int y)>& index);

// ---- JPEG ---------------------------------------------------------------------

enum class jpeg_space_t { gray, rgb, cmyk, ycck };

// One JPEG through libjpeg's encoder.
struct jpeg_spec_t {
    int width = 1, height = 1;
    jpeg_space_t space = jpeg_space_t::rgb;
    int quality = 100;
    bool subsample = true;           // the library's chroma subsampling; false: all components at full size
    bool progressive = false;        // the library's progressive scans instead of one sequential scan
    bool arithmetic = false;         // arithmetic coding instead of Huffman's
    std::vector<uint8_t> app1 = {};  // written as an APP1 marker when not empty (an Exif block)
    // 0x00RRGGBB, y from the top; gray takes the low byte. CMYK and YCCK get
    // the Adobe marker the library writes, so their samples are stored
    // inverted: red, green and blue are the C, M and Y samples and K is 255
    // (no black ink), which decodes to the colour itself.
    std::function<uint32_t(int x, int y)> pixel = nullptr;
};

std::vector<uint8_t> JpegFile(const jpeg_spec_t& desc);

// An Exif APP1 block with one directory entry, the orientation (1..8), in
// either byte order, stored as TIFF type `type` (3 SHORT, 4 LONG, 1 BYTE, ...).
std::vector<uint8_t> ExifBlock(int orientation, bool big_endian, uint16_t type = 3);

// Where a JPEG's frame header starts: the offset of its marker's 0xFF (SOF0
// .. SOF15); 0 when the file has none before its first scan. The marker's
// second byte names the process, the byte after the length the precision.
std::size_t JpegFrameAt(std::span<const uint8_t> jpeg);

// ---- WAV and archives ---------------------------------------------------------

// A canonical 44-byte WAV header followed by `samples`. `declared_length`,
// when not negative, is the data chunk's length instead of the samples'.
std::vector<uint8_t> WavFile(uint32_t rate, int channels, int bits, const std::vector<uint8_t>& samples,
                             int64_t declared_length = -1);

// One member of a data archive as it lies in the file.
struct archive_member_t {
    std::string name;             // the 64-byte name field: cut, or zero-padded (need not be sound)
    std::vector<uint8_t> stored;  // the member's bytes in the file
    uint32_t method = 0;          // ARCHIVE_STORED or ARCHIVE_LZRW3 (or any value, to refuse)
    uint32_t size = 0;            // the length readers see
};

archive_member_t StoredMember(std::string name, std::span<const uint8_t> bytes);
archive_member_t StoredMember(std::string name, std::string_view text);
// One LZRW3 block of the bytes.
archive_member_t PackedMember(std::string name, std::span<const uint8_t> bytes);
archive_member_t PackedMember(std::string name, std::string_view text);

// The header, the members' bytes in order, then the directory.
std::vector<uint8_t> ArchiveFile(const std::vector<archive_member_t>& members);

// ---- Files --------------------------------------------------------------------

// The bytes of the file at `path`; empty when it does not open.
std::string ReadFile(const std::filesystem::path& path);

// Writes the bytes to `path` whole, making the folders on the way. False
// when the file cannot be written.
bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Copies the system's DejaVu face `face` ("DejaVuSans.ttf") to `to`,
// replacing a file there: the stand-in for a magazine's fonts. False when it
// cannot be copied.
bool CopyDejaVu(const char* face, const std::filesystem::path& to);

// DejaVu Sans in its four faces as the magazine's verdana.TTF, verdanaB.TTF,
// verdanaI.TTF and verdanaZ.TTF in folder `dir`. False when one cannot be
// copied.
bool CopyVerdana(const std::filesystem::path& dir);

}  // namespace support
