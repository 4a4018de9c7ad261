/*
 * Drives the block allocator through its plain calls and through its byte count. A block is first
 * allocated, may then be counted with a size, and leaves the total when it is freed. That total is
 * not tied to one block or test, so the counting test measures from the value it finds and frees
 * what it took before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/stackheap.h"

TEST(Stackheap, ZeroBytesIsNullAndNullFreeIsIgnored)
{
    EXPECT_EQ(StackheapInit(0), 1);
    EXPECT_EQ(StackheapAlloc(0), nullptr);
    StackheapFree(nullptr);
}

TEST(Stackheap, BlocksAreAlignedAndWritable)
{
    for (std::size_t n : {1u, 3u, 640u * 480u * 4u}) {
        auto* p = static_cast<unsigned char*>(StackheapAlloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        p[0] = 1;
        p[n - 1] = 2;
        StackheapFree(p);
    }
}

TEST(Stackheap, CloseWithBlocksHeldWritesItsLine)
{
    void* held = StackheapAlloc(16);
    testing::internal::CaptureStdout();
    EXPECT_EQ(StackheapClose(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "+ stackheap closed. (emulated)\n");
    StackheapFree(held);
}

TEST(Stackheap, CountedBlocksCountUntilFreedByAnyone)
{
    const std::size_t before = StackheapCounted();
    void* a = StackheapAlloc(100);
    void* b = StackheapAlloc(50);
    EXPECT_EQ(StackheapCount(a, 100), 1);
    EXPECT_EQ(StackheapCount(b, 50), 1);
    EXPECT_EQ(StackheapCounted(), before + 150);
    EXPECT_EQ(StackheapCount(a, 10), 1);  // counted again: the bytes replaced
    EXPECT_EQ(StackheapCounted(), before + 60);
    StackheapFree(a);
    EXPECT_EQ(StackheapCounted(), before + 50);
    EXPECT_EQ(StackheapCount(nullptr, 5), 0);
    // A full table counts no more, and frees make room again.
    std::vector<void*> held;
    // Block b is still counted here, so the loop starts with at least one entry taken. It ends at
    // the first refused count; the refused block never enters held, so it is freed on the spot.
    for (;;) {
        void* p = StackheapAlloc(1);
        if (!StackheapCount(p, 1)) {
            StackheapFree(p);
            break;
        }
        held.push_back(p);
    }
    EXPECT_LE(held.size(), std::size_t(STACKHEAP_MAX_COUNTED));
    StackheapFree(held.back());
    held.pop_back();
    void* again = StackheapAlloc(1);
    EXPECT_EQ(StackheapCount(again, 1), 1);
    held.push_back(again);
    for (void* p : held) StackheapFree(p);
    StackheapFree(b);
    EXPECT_EQ(StackheapCounted(), before);
}
