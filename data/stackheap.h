// Stack heap: the one allocator every module of the program uses.
// It runs in emulated mode: each request goes straight to the system heap.
#pragma once
#include <cstddef>

// Opens the stack heap. The size is ignored in emulated mode. Returns 1.
int StackheapInit(std::size_t size);

// A new uninitialised block of at least `bytes` bytes, aligned for any type,
// owned by the caller until StackheapFree. Null for 0 bytes or when the system
// heap cannot supply it; nothing is reported.
void* StackheapAlloc(std::size_t bytes);

// Releases a block from StackheapAlloc; null is ignored. A counted block
// stops counting.
void StackheapFree(void* block);

// Writes "+ stackheap closed. (emulated)" to standard output and returns 1.
// Blocks still held are left alone.
int StackheapClose();

// At most this many blocks are counted at once.
inline constexpr int STACKHEAP_MAX_COUNTED = 1024;

// Counts `bytes` for the block (from StackheapAlloc) until it is freed,
// whoever frees it: the decoded pictures are counted so, against their
// memory budget (gfx/image.h). 1, or 0 when STACKHEAP_MAX_COUNTED blocks are
// counted already (this one is then not). Counting a block again replaces
// its bytes. Safe from any thread.
int StackheapCount(void* block, std::size_t bytes);

// The bytes of the counted blocks not yet freed.
std::size_t StackheapCounted();
