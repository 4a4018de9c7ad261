#include "data/lzrw3.h"

#include <cstring>

#include "data/stackheap.h"

namespace {

constexpr uint8_t FLAG_COMPRESS = 0;
constexpr uint8_t FLAG_COPY = 1;
constexpr std::size_t HASH_SLOTS = 4096;
constexpr std::size_t MIN_COPY = 3;
constexpr std::size_t MAX_RAW_ITEM = 18;                               // longest copy item
constexpr std::size_t ITEMS_PER_GROUP = 16;                            // one control word's bits
constexpr std::size_t MAX_RAW_GROUP = ITEMS_PER_GROUP * MAX_RAW_ITEM;  // 288 output bytes
constexpr std::size_t MAX_CMP_ITEMS = ITEMS_PER_GROUP * 2;             // 32 input bytes of items
constexpr std::size_t UNPACK_EXTRA = 128;        // UnpackBlock's buffer beyond the expected length
constexpr std::size_t PACK_EXTRA = 1024;         // PackBlock's buffer beyond the input length
constexpr uint32_t CONTROL_SENTINEL = 0x10000u;  // marks the end of a control word being decoded

// Every slot starts out pointing here; copies from it read at most 18 bytes.
constexpr uint8_t start_string[MAX_RAW_ITEM + 1] = "123456789012345678";

// The one hash table of positions: each slot points into the start string or
// into the data being coded (the decoder's output, the compressor's input).
const uint8_t* hash_table[HASH_SLOTS];

inline unsigned Hash(const uint8_t* p)
{
    const uint32_t v = (uint32_t(p[0]) << 8) ^ (uint32_t(p[1]) << 4) ^ uint32_t(p[2]);
    return ((40543u * v) >> 4) & 0x0FFFu;
}

void ResetTable()
{
    for (const uint8_t*& slot : hash_table) slot = start_string;
}

// One decoded item in the decoder's output. `literals` is the count of
// literals not yet entered into the table (0..2).
inline void AfterLiteral(uint8_t* out_end, unsigned& literals)
{
    if (++literals == 3) {
        const uint8_t* p = out_end - 3;
        hash_table[Hash(p)] = p;
        literals = 2;
    }
}

inline void AfterCopy(uint8_t* ziv, unsigned index, unsigned& literals)
{
    if (literals > 0) {
        const uint8_t* r = ziv - literals;
        hash_table[Hash(r)] = r;
        if (literals == 2) {
            ++r;
            hash_table[Hash(r)] = r;
        }
        literals = 0;
    }
    hash_table[index] = ziv;
}

// Copies `len` bytes of a copy item from `from` to `to`. Byte by byte in
// increasing order where source and destination overlap, so repeats come out
// right; `room` says whether 18 bytes may be written at `to`.
inline void CopyItem(uint8_t* to, const uint8_t* from, std::size_t len, bool room)
{
    if (room && (from == start_string || std::size_t(to - from) >= MAX_RAW_ITEM)) {
        // The whole 18-byte window is readable and apart from the destination:
        // a fixed-size copy is much faster than the byte loop. The bytes past
        // len are overwritten by later items or lie beyond the decoded length.
        std::memcpy(to, from, MAX_RAW_ITEM);
        return;
    }
    for (std::size_t i = 0; i < len; ++i) to[i] = from[i];
}

// Encodes into dst; returns false when the output would outgrow the input
// (the published compressor's overrun), leaving dst partly written.
bool CompressItems(const uint8_t* src, std::size_t src_len, uint8_t* dst, std::size_t* out_len)
{
    const std::size_t limit = src_len;  // compressed output may not be longer than the input
    dst[0] = FLAG_COMPRESS;
    dst[1] = dst[2] = dst[3] = 0;
    std::size_t control_at = LZRW3_HEADER_SIZE;
    std::size_t d = control_at + 2;
    uint32_t control = 0;  // bit k: item k of the current group is a copy
    unsigned items = 0;    // items in the current group
    ResetTable();

    // Slots of the pending literals, one and two positions back (-1 = none).
    int h1 = -1, h2 = -1;
    std::size_t s = 0;
    // Past these positions: one item per check, and then literals only.
    const std::size_t one_item_from = src_len > MAX_RAW_GROUP ? src_len - MAX_RAW_GROUP : 0;
    const bool any_copy_possible = src_len >= MAX_RAW_ITEM;
    const std::size_t last_match = any_copy_possible ? src_len - MAX_RAW_ITEM : 0;

    for (;;) {
        if (d > limit) return false;
        int unroll = ITEMS_PER_GROUP;
        bool tail = false;
        if (src_len < MAX_RAW_GROUP || s > one_item_from) {
            unroll = 1;
            if (!any_copy_possible || s > last_match) {
                if (s == src_len) break;
                tail = true;
            }
        }
        do {
            if (tail) {
                // The last 17 bytes: no match can be tested; the table no longer
                // matters since nothing after this can be a copy item.
                if (d >= limit) return false;
                dst[d++] = src[s++];
            } else {
                const std::size_t ziv = s;
                const unsigned index = Hash(src + s);
                const uint8_t* p = hash_table[index];
                std::size_t len = 0;
                while (len < MAX_RAW_ITEM && p[len] == src[s + len]) ++len;
                if (len < MIN_COPY) {
                    if (d >= limit) return false;
                    dst[d++] = src[s++];
                    if (h2 >= 0) hash_table[h2] = src + ziv - 2;
                    h2 = h1;
                    h1 = int(index);
                } else {
                    if (d + 2 > limit) return false;
                    dst[d++] = uint8_t(((index & 0xF00u) >> 4) | (len - MIN_COPY));
                    dst[d++] = uint8_t(index & 0xFFu);
                    if (h1 >= 0) {
                        if (h2 >= 0) {
                            hash_table[h2] = src + ziv - 2;
                            h2 = -1;
                        }
                        hash_table[h1] = src + ziv - 1;
                        h1 = -1;
                    }
                    hash_table[index] = src + ziv;
                    s += len;
                    control |= 1u << items;
                }
            }
            ++items;
        } while (--unroll);

        if (items == ITEMS_PER_GROUP) {
            dst[control_at] = uint8_t(control & 0xFF);
            dst[control_at + 1] = uint8_t((control >> 8) & 0xFF);
            control_at = d;
            d += 2;
            control = 0;
            items = 0;
        }
    }

    // The last control word: its first item is bit 0, the bits without an
    // item are zero.
    dst[control_at] = uint8_t(control & 0xFF);
    dst[control_at + 1] = uint8_t((control >> 8) & 0xFF);
    if (items == 0)  // the last group has no items: drop its control word
        d -= 2;
    *out_len = d;
    return true;
}

}  // namespace

int lzrw3_decompress(const uint8_t* src, std::size_t src_len, uint8_t* dst, std::size_t dst_capacity,
                     std::size_t* out_len)
{
    *out_len = 0;
    if (src_len < LZRW3_HEADER_SIZE) return 0;
    if (src[0] == FLAG_COPY) {
        const std::size_t n = src_len - LZRW3_HEADER_SIZE;
        if (n > dst_capacity) return 0;
        if (n) std::memcpy(dst, src + LZRW3_HEADER_SIZE, n);
        *out_len = n;
        return 1;
    }

    ResetTable();
    std::size_t s = LZRW3_HEADER_SIZE;
    std::size_t d = 0;
    uint32_t control = 1;  // used up: the first group starts with a control word
    unsigned literals = 0;

    while (s != src_len) {
        if (control == 1) {
            if (src_len - s < 2) {
                *out_len = d;
                return 0;
            }
            control = CONTROL_SENTINEL | src[s] | (uint32_t(src[s + 1]) << 8);
            s += 2;
        }
        if (src_len - s >= MAX_CMP_ITEMS && dst_capacity - d >= MAX_RAW_GROUP) {
            // A whole group of 16 items fits in both the block and the
            // destination: no per-item bounds checks. A group always starts
            // with a fresh control word here (earlier groups were whole too).
            for (std::size_t k = 0; k < ITEMS_PER_GROUP; ++k) {
                if (control & 1) {
                    const unsigned b0 = src[s], b1 = src[s + 1];
                    s += 2;
                    const unsigned index = ((b0 & 0xF0u) << 4) | b1;
                    const std::size_t len = (b0 & 0x0Fu) + MIN_COPY;
                    uint8_t* ziv = dst + d;
                    CopyItem(ziv, hash_table[index], len, true);
                    d += len;
                    AfterCopy(ziv, index, literals);
                } else {
                    dst[d++] = src[s++];
                    AfterLiteral(dst + d, literals);
                }
                control >>= 1;
            }
            continue;
        }
        // Near the end of the block (or of the destination): one item per
        // control check, each read and write checked.
        if (control & 1) {
            if (src_len - s < 2) {
                *out_len = d;
                return 0;
            }
            const unsigned b0 = src[s], b1 = src[s + 1];
            s += 2;
            const unsigned index = ((b0 & 0xF0u) << 4) | b1;
            const std::size_t len = (b0 & 0x0Fu) + MIN_COPY;
            if (dst_capacity - d < len) {
                *out_len = d;
                return 0;
            }
            uint8_t* ziv = dst + d;
            CopyItem(ziv, hash_table[index], len, dst_capacity - d >= MAX_RAW_ITEM);
            d += len;
            AfterCopy(ziv, index, literals);
        } else {
            if (s == src_len || dst_capacity - d < 1) {
                *out_len = d;
                return 0;
            }
            dst[d++] = src[s++];
            AfterLiteral(dst + d, literals);
        }
        control >>= 1;
    }
    *out_len = d;
    return 1;
}

void lzrw3_compress(const uint8_t* src, std::size_t src_len, uint8_t* dst, std::size_t* out_len)
{
    if (CompressItems(src, src_len, dst, out_len)) return;
    dst[0] = FLAG_COPY;
    dst[1] = dst[2] = dst[3] = 0;
    if (src_len) std::memcpy(dst + LZRW3_HEADER_SIZE, src, src_len);
    *out_len = src_len + LZRW3_HEADER_SIZE;
}

uint8_t* UnpackBlock(const uint8_t* packed, std::size_t packed_len, std::size_t expected_len)
{
    if (expected_len > SIZE_MAX - UNPACK_EXTRA) return nullptr;
    const std::size_t capacity = expected_len + UNPACK_EXTRA;
    auto* out = static_cast<uint8_t*>(StackheapAlloc(capacity));
    if (!out) return nullptr;
    std::size_t got = 0;
    if (!lzrw3_decompress(packed, packed_len, out, capacity, &got) || got != expected_len) {
        StackheapFree(out);
        return nullptr;
    }
    return out;
}

uint8_t* PackBlock(const uint8_t* data, std::size_t length, std::size_t* out_len)
{
    if (length > SIZE_MAX - PACK_EXTRA) return nullptr;
    auto* out = static_cast<uint8_t*>(StackheapAlloc(length + PACK_EXTRA));
    if (!out) return nullptr;
    lzrw3_compress(data, length, out, out_len);
    return out;
}
