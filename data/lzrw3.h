// LZRW3 block codec (the published algorithm, version 1.0 of 31-Dec-1990, with
// its standard parameters: a 4096-slot hash table of positions, the 18-byte
// start string "123456789012345678", 16-bit control words for groups of 16
// items, copy lengths 3 to 18). Blocks written here decode with any faithful
// LZRW3 decoder and the other way round.
//
// Block layout: byte 0 is the flag (1 = copy: the data follows unchanged;
// anything else = compressed), bytes 1-3 are zero, then the data or the groups
// (a control word, least significant byte first, bit k describing item k: 0 =
// one literal byte, 1 = a two-byte copy item).
//
// One hash table serves the whole program: main thread only, not reentrant.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of the block header (flag and three zero bytes).
constexpr std::size_t LZRW3_HEADER_SIZE = 4;

// The longest block lzrw3_compress writes for src_len bytes of input.
constexpr std::size_t Lzrw3MaxBlock(std::size_t src_len) { return src_len + LZRW3_HEADER_SIZE; }

// An upper bound of the length any block of block_len bytes can decode to (a
// two-byte copy item yields at most 18 bytes): lets a reader refuse an
// impossible expected length before allocating for it.
constexpr std::size_t Lzrw3MaxDecoded(std::size_t block_len)
{
    return block_len < LZRW3_HEADER_SIZE ? 0 : (block_len - LZRW3_HEADER_SIZE) * 9;
}

// Decodes the block src[0 .. src_len) into dst, which holds dst_capacity
// bytes. Returns 1 and sets *out_len to the number of bytes written; returns 0
// for a corrupt block: shorter than its header, an item cut off by the end of
// the block, or output that would not fit in dst_capacity (then *out_len is the
// count written before the fault). Never reads or writes out of bounds.
int lzrw3_decompress(const uint8_t* src, std::size_t src_len, uint8_t* dst, std::size_t dst_capacity,
                     std::size_t* out_len);

// Encodes src[0 .. src_len) as one block into dst, which must hold
// Lzrw3MaxBlock(src_len) bytes, and sets *out_len to the block's length. When
// compression would not make the data smaller than its input, the block is a
// copy block (flag 1) of src_len + 4 bytes.
void lzrw3_compress(const uint8_t* src, std::size_t src_len, uint8_t* dst, std::size_t* out_len);

// Decodes a block into a new stack-heap buffer of expected_len + 128 bytes
// (owned by the caller, released with StackheapFree) holding the decoded bytes.
// Null when the buffer cannot be allocated, the block is corrupt, or it decodes
// to a length other than expected_len. The bytes after the decoded ones are
// unset (the archive puts its terminating zero there).
uint8_t* UnpackBlock(const uint8_t* packed, std::size_t packed_len, std::size_t expected_len);

// Encodes data as one block into a new stack-heap buffer of length + 1024 bytes
// (owned by the caller) and sets *out_len to the block's length. Null when the
// buffer cannot be allocated.
uint8_t* PackBlock(const uint8_t* data, std::size_t length, std::size_t* out_len);
