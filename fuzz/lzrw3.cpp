// LZRW3 decoder on arbitrary blocks, and encoder round trips of arbitrary data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/lzrw3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes choose the destination's capacity, so that both
    // roomy and tight destinations are tried; the rest is the block.
    if (size < 2) return 0;
    const std::size_t capacity = std::size_t(data[0]) << 8 | data[1];
    const std::vector<uint8_t> block(data + 2, data + size);  // exact size: overreads are seen
    std::vector<uint8_t> out(capacity);
    std::size_t n = 0;
    const int ok = lzrw3_decompress(block.data(), block.size(), out.data(), out.size(), &n);
    if (n > capacity) std::abort();
    if (ok && block.size() >= LZRW3_HEADER_SIZE && n > Lzrw3MaxDecoded(block.size()) && block[0] != 1) std::abort();

    // The same bytes as plain data: compressing and decoding gives them back.
    std::vector<uint8_t> packed(Lzrw3MaxBlock(block.size()));
    std::size_t packed_len = 0;
    lzrw3_compress(block.data(), block.size(), packed.data(), &packed_len);
    if (packed_len > packed.size()) std::abort();
    std::vector<uint8_t> back(block.size());
    packed.resize(packed_len);
    if (!lzrw3_decompress(packed.data(), packed.size(), back.data(), back.size(), &n) || n != block.size() ||
        (n && std::memcmp(back.data(), block.data(), n) != 0))
        std::abort();
    return 0;
}
