// Image files: BMP and JPEG, read through the data archive (pfopen) into
// 32-bit pixels 0x00RRGGBB (top byte 0, top row first, pitch = width).
// Loaders show nothing: failure is a null result, the caller reports, and
// ImageProblem() says why.
//
// BMP: the header it finds (CORE, INFO, V2..V5, and OS/2 2.x's of 16 and 64
// bytes), its data offset, rows bottom-up or top-down (negative height); 1, 4
// and 8 bits through the palette, RLE4 and RLE8, 16 bits (5-5-5 or bit
// fields), 24 bits, 32 bits (8-8-8 or bit fields; alpha ignored). JPEG: 8-bit
// grayscale, colour, CMYK and YCCK, baseline, extended, progressive or
// arithmetic-coded, turned as its Exif orientation says. 12-bit, lossless and
// hierarchical JPEGs are refused by name.
//
// Files are outside input, and a few bytes can claim a huge picture: the size
// in the header is checked before anything is allocated, against the
// loaders' own bounds (1..IMAGE_MAX_SIDE a side, IMAGE_MAX_PIXELS), against
// the bound of the picture's use (picture_limit_t), and against the budget
// of all pictures held at once (PictureBudget). Pixels missing from a short
// BMP come out black, and PictureDamage() says so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// A loaded image. `pixels` comes from StackheapAlloc and is owned by whoever
// holds the record (release with StackheapFree); null means "not loaded".
struct bitmap_t {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr int32_t IMAGE_MAX_SIDE = 16384;               // pixels per side
inline constexpr int64_t IMAGE_MAX_PIXELS = int64_t{1} << 26;  // 64 Mpixel, 256 MiB

// The largest picture a use allows (the caller's rule: a texture, the
// background, an article's picture), checked against the file's header
// before decoding. A JPEG's size is taken as its Exif orientation turns it.
struct picture_limit_t {
    int32_t width = IMAGE_MAX_SIDE;  // pixels at most (exactly, with `exact`)
    int32_t height = IMAGE_MAX_SIDE;
    bool exact = false;             // the picture must be exactly width x height
    const char* use = "a picture";  // what the refusal calls it: "a texture", "the background"
};
inline constexpr picture_limit_t PICTURE_ANY{};

// Every decoded picture (its block counted in the stack heap, data/stackheap.h,
// until it is freed, by whatever StackheapFree) shares one budget: a picture
// that would take the pictures held at once past it is refused by its header.
inline constexpr std::size_t PICTURE_BUDGET = std::size_t{256} << 20;  // bytes

// Sets the budget (PICTURE_BUDGET at the start; for tests); returns the one before.
std::size_t SetPictureBudget(std::size_t bytes);

// The bytes the decoded pictures hold now.
std::size_t PictureBytesHeld();

// Reads a BMP of any kind above. Returns width x height pixels from the stack
// heap (caller frees), or null.
// *width and *height are written as soon as they are read from the file, also
// when a later step fails; either pointer may be null.
uint32_t* LoadBMP32(const char* name, int32_t* width, int32_t* height, const picture_limit_t& limit = PICTURE_ANY);

// Reads a JPEG through libjpeg (grayscale expanded to gray RGB, CMYK and
// YCCK converted, Adobe's inverted CMYK recognised by its marker). An Exif
// orientation other than 1 (stored as any integer type) turns or flips the
// picture; for the quarter turns *width and *height are swapped once it is
// decoded.
// The file must be loose on disk or a stored (uncompressed) archive member:
// the decoder reads the handle's raw stream. Same results and out-parameter
// rule as LoadBMP32; a truncated or corrupt file gives null and leaks nothing
// (libjpeg's own message goes to standard error). A warning libjpeg gives
// about a picture it still decodes is kept as PictureDamage().
uint32_t* LoadJPG(const char* name, int32_t* width, int32_t* height, const picture_limit_t& limit = PICTURE_ANY);

// What kind of picture a name or a file's first bytes say.
enum image_kind_t {
    IMAGE_MISSING,  // the file does not open
    IMAGE_UNKNOWN,  // neither BMP ("BM") nor JPEG (FF D8 FF) / no known extension
    IMAGE_BMP,
    IMAGE_JPEG,
};
image_kind_t ImageKindByName(const char* name);     // .bmp .dib / .jpg .jpeg .jpe .jfif
image_kind_t ImageKindByContent(const char* name);  // the first three bytes

// The one way to choose a loader: the kind the file's first bytes say, so a
// picture under the other kind's name still loads; a file that is neither is
// tried as `named` (the kind its name gives) and refused.
bitmap_t LoadPicture(const char* name, image_kind_t named, const picture_limit_t& limit = PICTURE_ANY);

// LoadPicture with the kind a name gives, JPEG for any name that is not a
// BMP's. `pixels` is null when nothing loads.
bitmap_t LoadBitmap32(const char* name, const picture_limit_t& limit = PICTURE_ANY);

// Why the last load failed, in a few words: "not found" only when no file of
// that name opens; otherwise what the file is and why it cannot be read
// ("12-bit JPEG (only 8-bit JPEGs load)", "BMP holding a PNG (not
// supported)", "damaged JPEG: ...", "8192 x 8192: a texture is at most 4096
// x 4096", "not a picture (neither BMP nor JPEG)"); "" after a success.
// Static text, overwritten by the next load.
const char* ImageProblem();

// After a load that succeeded: the damage the decoder met and drew around
// ("cut short: 37 of 64 rows missing, drawn black", libjpeg's "Corrupt JPEG
// data: 3 extraneous bytes before marker 0xd9"); "" for a sound file. Static
// text, overwritten by the next load.
const char* PictureDamage();

// The size a picture file's header gives (a BMP's, a JPEG's frame header)
// from its first bytes, without decoding: for the kit's checks of files on
// disk. False when the bytes are neither or the header is cut short.
bool PictureSizeFromBytes(std::span<const uint8_t> head, int32_t* width, int32_t* height);

// The source_width x source_height pixels scaled to width x height through a
// separable cubic filter (Catmull-Rom; widened when shrinking), edges
// clamped: a new counted block from the stack heap, or null (ImageProblem
// says why) when memory or the budget runs out.
uint32_t* ScalePicture(const uint32_t* source, int32_t source_width, int32_t source_height, int32_t width,
                       int32_t height);

// A warning for a picture whose extension names the other kind than its
// content (it loads all the same); null when name and content agree, or the
// file is missing or no picture. Static text, overwritten by the next call.
const char* PictureNameProblem(const char* name);

// LoadBMP32 resampled to exactly want_width x want_height (nearest neighbour,
// float steps source/wanted). When the file already has that size the loaded
// array itself is returned. Null when loading or allocating fails or a wanted
// side is not positive.
uint32_t* LoadBMP32Sized(const char* name, int32_t want_width, int32_t want_height,
                         const picture_limit_t& limit = PICTURE_ANY);

// Reads an 8-bit BMP (uncompressed or RLE8) as one palette index per pixel
// (the palette is not applied), width x height bytes from the stack heap, top
// row first, pitch = width, from the header's data offset. A file of another
// bit depth is read as LoadBMP32 reads it and the result then holds width x
// height 32-bit pixels: *bytes_per_pixel (optional) tells which, 1 or 4.
// Out-parameter rule as LoadBMP32.
uint8_t* LoadBMP8(const char* name, int32_t* width, int32_t* height, int32_t* bytes_per_pixel = nullptr,
                  const picture_limit_t& limit = PICTURE_ANY);

// LoadBMP8 resampled to exactly want_width x want_height pixels, as
// LoadBMP32Sized. When LoadBMP8 fell back to 32-bit pixels they are resampled
// as 32-bit pixels (*bytes_per_pixel = 4), so the block is never smaller than
// want_width x want_height bytes.
uint8_t* LoadBMP8Sized(const char* name, int32_t want_width, int32_t want_height, int32_t* bytes_per_pixel = nullptr,
                       const picture_limit_t& limit = PICTURE_ANY);
