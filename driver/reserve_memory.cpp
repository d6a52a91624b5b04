#include "reserve_memory.h"

#include "populate_memory.h"

#include <cstdlib>
#include <limits>
#include <malloc.h>

void keep_freed_memory()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_TOP_PAD, 64 << 20);
}

void reserve_memory(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    populate_memory(block, bytes);
    std::free(block);
}
