#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
