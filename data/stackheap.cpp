/*
 * Passes requests to malloc and free, and keeps a side table of byte counts for blocks registered
 * through StackheapCount. StackheapFree drops a block's entry, which lowers the running total.
 * Table, entry count and total are touched only under counted_lock.
 */
#include "data/stackheap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct counted_t {
    void* block;
    std::size_t bytes;
};

// The counted blocks, unordered; a freed one's entry takes the last one's place.
counted_t counted[STACKHEAP_MAX_COUNTED];
int counted_count = 0;
std::size_t counted_bytes = 0;
std::mutex counted_lock;
// Set while any block is counted, so that a free looks only then.
std::atomic<bool> counting{false};

// The caller must hold counted_lock; the index is stale once it is released.
int FindCounted(const void* block)
{
    for (int i = 0; i < counted_count; i++)
        if (counted[i].block == block) return i;
    return -1;
}

void Uncount(const void* block)
{
    std::lock_guard<std::mutex> hold(counted_lock);
    const int i = FindCounted(block);
    if (i < 0) return;
    counted_bytes -= counted[i].bytes;
    counted[i] = counted[--counted_count];
    counting = counted_count > 0;
}

}  // namespace

int StackheapInit(std::size_t /*size*/) { return 1; }

void* StackheapAlloc(std::size_t bytes)
{
    if (bytes == 0) return nullptr;
    return std::malloc(bytes);
}

void StackheapFree(void* block)
{
    // Uncount before freeing: once freed, the address could be reused and counted by another
    // thread, whose entry would then be removed.
    if (block && counting) Uncount(block);
    std::free(block);
}

int StackheapClose()
{
    std::fputs("+ stackheap closed. (emulated)\n", stdout);
    std::fflush(stdout);
    return 1;
}

int StackheapCount(void* block, std::size_t bytes)
{
    if (!block) return 0;
    std::lock_guard<std::mutex> hold(counted_lock);
    int i = FindCounted(block);
    if (i < 0) {
        if (counted_count == STACKHEAP_MAX_COUNTED) return 0;
        i = counted_count++;
        counted[i] = {block, 0};
    }
    // Unsigned wraparound makes shrinking work: recounting 100 bytes as 40 lowers the total by 60.
    counted_bytes += bytes - counted[i].bytes;
    counted[i].bytes = bytes;
    counting = true;
    return 1;
}

std::size_t StackheapCounted()
{
    std::lock_guard<std::mutex> hold(counted_lock);
    return counted_bytes;
}
