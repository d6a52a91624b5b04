#include "reserve_memory.h"

#include "io/populate_memory.h"

#include <cstdlib>
#include <malloc.h>

void keep_freed_memory()
{
    mallopt(M_MMAP_MAX, 0);
    // -1, not the largest int: a free top of more than 2 GiB (a reservation
    // for a few million elements) is trimmed under any positive threshold.
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_TOP_PAD, 64 << 20);
}

void reserve_memory(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    populate_memory(block, bytes);
    std::free(block);
}
