#include "data/stackheap.h"

#include <cstdio>
#include <cstdlib>

int StackheapInit(std::size_t /*size*/) { return 1; }

void* StackheapAlloc(std::size_t bytes)
{
    if (bytes == 0) return nullptr;
    return std::malloc(bytes);
}

void StackheapFree(void* block) { std::free(block); }

int StackheapClose()
{
    std::fputs("+ stackheap closed. (emulated)\n", stdout);
    std::fflush(stdout);
    return 1;
}
