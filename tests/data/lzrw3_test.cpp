#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/lzrw3.h"
#include "data/stackheap.h"

namespace {

using bytes_t = std::vector<uint8_t>;

bytes_t Bytes(const std::string& s) { return bytes_t(s.begin(), s.end()); }

// The table slot of three bytes, as the format defines it.
unsigned SlotOf(uint8_t a, uint8_t b, uint8_t c)
{
    return ((40543u * ((uint32_t(a) << 8) ^ (uint32_t(b) << 4) ^ c)) >> 4) & 0x0FFFu;
}

// The two bytes of a copy item.
void PushCopy(bytes_t& block, unsigned slot, unsigned len)
{
    block.push_back(uint8_t(((slot & 0xF00) >> 4) | (len - 3)));
    block.push_back(uint8_t(slot & 0xFF));
}

// Decodes into a heap buffer of exactly `capacity` bytes, so that the
// address sanitizer sees any write past it.
bool Decode(const bytes_t& block, std::size_t capacity, bytes_t* out)
{
    std::vector<uint8_t> dst(capacity);
    // A copy of the block of its own exact size, for the same reason.
    std::vector<uint8_t> src(block);
    std::size_t n = 0;
    const int ok = lzrw3_decompress(src.data(), src.size(), dst.data(), dst.size(), &n);
    EXPECT_LE(n, capacity);
    dst.resize(n);
    *out = dst;
    return ok == 1;
}

bytes_t Compress(const bytes_t& in)
{
    bytes_t block(Lzrw3MaxBlock(in.size()));
    std::size_t n = 0;
    lzrw3_compress(in.data(), in.size(), block.data(), &n);
    EXPECT_LE(n, block.size());
    block.resize(n);
    return block;
}

TEST(Lzrw3, CopyBlocksDecodeToTheirDataAfterTheHeader)
{
    struct {
        bytes_t block;
        std::string want;
    } cases[] = {
        {{1, 0, 0, 0}, ""},                    // flag 1, nothing after the header
        {{1, 9, 9, 9, 'a', 'b', 'c'}, "abc"},  // bytes 1-3 are not read
    };
    for (const auto& c : cases) {
        bytes_t out;
        ASSERT_TRUE(Decode(c.block, c.want.size(), &out));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.want);
    }
}

TEST(Lzrw3, SixBytesCompressToACopyBlock)
{
    const bytes_t block = Compress(Bytes("abcdef"));
    // Header, control word and six literals would outgrow the input.
    EXPECT_EQ(block, (bytes_t{1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(Compress({}), (bytes_t{1, 0, 0, 0}));
}

TEST(Lzrw3, AnUnsetSlotCopiesFromTheStartString)
{
    bytes_t block = {0,    0,   0, 0,  // flag 0: compressed
                     0x01, 0x00};      // control word: item 0 is a copy
    PushCopy(block, 0, 5);             // slot 0, length 5
    bytes_t out;
    ASSERT_TRUE(Decode(block, 5, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "12345");
}

TEST(Lzrw3, KnownBlockOfRepeatedBytes)
{
    // 40 x 'a': three literals (the third enters position 0 into the table),
    // two 18-byte copies through the slot of "aaa", one last literal.
    const unsigned slot = SlotOf('a', 'a', 'a');
    bytes_t want = {0,    0,    0,  0,  // flag 0
                    0x18, 0x00,         // items 3 and 4 are copies
                    'a',  'a',  'a'};
    PushCopy(want, slot, 18);
    PushCopy(want, slot, 18);
    want.push_back('a');
    const bytes_t text(40, 'a');
    EXPECT_EQ(Compress(text), want);
    bytes_t out;
    ASSERT_TRUE(Decode(want, 40, &out));
    EXPECT_EQ(out, text);
}

// A copy whose source overlaps its destination repeats the bytes it has just
// written. The shortest distance the table can give is 3 (a pending literal
// enters the table two bytes after it was written).
TEST(Lzrw3, OverlappingCopyRepeatsItsSource)
{
    bytes_t block = {0,    0,   0, 0,  // flag 0
                     0x08, 0x00};      // group 1: item 3 is a copy, 15 more items
    block.insert(block.end(), {'a', 'b', 'c'});
    PushCopy(block, SlotOf('a', 'b', 'c'), 18);  // from position 0 to position 3
    block.insert(block.end(), 12, 'x');
    block.insert(block.end(), {0x00, 0x00});  // group 2: 16 literals
    block.insert(block.end(), 16, 'y');
    const std::string want = "abc" + std::string("abcabcabcabcabcabc") + std::string(12, 'x') + std::string(16, 'y');
    // An exact capacity takes the checked path, a roomy one the unchecked one.
    for (std::size_t capacity : {want.size(), want.size() + 512}) {
        bytes_t out;
        ASSERT_TRUE(Decode(block, capacity, &out)) << capacity;
        EXPECT_EQ(std::string(out.begin(), out.end()), want) << capacity;
    }
}

TEST(Lzrw3, CorruptBlocksFailWithoutReadingOrWritingOutside)
{
    const bytes_t copy_item_cut = {0, 0, 0, 0, 0x01, 0x00, 0x02};  // copy item lacks its second byte
    const bytes_t control_cut = {0, 0, 0, 0, 0x00};                // half a control word
    const bytes_t literal_missing = {0, 0, 0, 0, 0x00, 0x00};      // control word, no item
    for (const bytes_t& block : {bytes_t{}, bytes_t{0, 0, 0}, copy_item_cut, control_cut, literal_missing}) {
        bytes_t out;
        EXPECT_FALSE(Decode(block, 64, &out)) << block.size();
    }
    // Output beyond the capacity: both a copy block and a compressed one.
    bytes_t out;
    EXPECT_FALSE(Decode({1, 0, 0, 0, 'a', 'b'}, 1, &out));
    bytes_t text(4000, 'q');
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = uint8_t(i);
    const bytes_t block = Compress(text);
    ASSERT_EQ(block[0], 0);
    for (std::size_t capacity : {0ul, 1ul, 100ul, 3999ul}) {
        EXPECT_FALSE(Decode(block, capacity, &out)) << capacity;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin())) << capacity;
    }
    // Every cut of a valid block stays in bounds (the sanitizer would see it).
    for (std::size_t cut = 0; cut < 300; ++cut) Decode(bytes_t(block.begin(), block.begin() + cut), text.size(), &out);
}

TEST(Lzrw3, RoundTripsRandomAndTextInputs)
{
    std::mt19937 rng(12345);
    const std::string words[] = {"the ", "magazine ", "<b>", "article ", "\r\n", "page ", "of ", "vusk ", "a ", "3d "};
    std::vector<std::size_t> sizes = {0, 1, 2, 3, 17, 18, 19, 287, 288, 289, 305, 306, 307, 4096, 65536, 1 << 20};
    for (int i = 0; i < 40; ++i) sizes.push_back(rng() % 20000);
    for (std::size_t size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            bytes_t in;
            in.reserve(size);
            while (in.size() < size) {
                if (kind == 0)
                    in.push_back(uint8_t(rng()));  // noise: copy blocks
                else if (kind == 1)
                    for (char c : words[rng() % 10]) in.push_back(uint8_t(c));  // text
                else
                    in.push_back(uint8_t(in.size() / 64 + (rng() % 3)));  // smooth, image-like
            }
            in.resize(size);
            const bytes_t block = Compress(in);
            ASSERT_LE(block.size(), size + 4);
            bytes_t out;
            ASSERT_TRUE(Decode(block, size, &out)) << size << " kind " << kind;
            ASSERT_EQ(out, in) << size << " kind " << kind;
            if (kind == 1 && size >= 4096) {
                EXPECT_LT(block.size(), size / 2) << "text should compress";
            }
        }
    }
}

TEST(Lzrw3, UnpackBlockChecksTheExpectedLength)
{
    const bytes_t text = Bytes("abcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabc");
    std::size_t packed_len = 0;
    uint8_t* packed = PackBlock(text.data(), text.size(), &packed_len);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packed_len, text.size());
    uint8_t* right = UnpackBlock(packed, packed_len, text.size());
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(std::memcmp(right, text.data(), text.size()), 0);
    StackheapFree(right);
    EXPECT_EQ(UnpackBlock(packed, packed_len, text.size() - 1), nullptr);
    EXPECT_EQ(UnpackBlock(packed, packed_len, text.size() + 1), nullptr);
    StackheapFree(packed);
}

}  // namespace
