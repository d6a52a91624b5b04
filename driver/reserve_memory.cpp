#include "reserve_memory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <sys/mman.h>

void keep_freed_memory()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_TOP_PAD, 64 << 20);
}

void reserve_memory(std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t page = 4096;
    if (bytes < (std::size_t{1} << 20)) return;
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    auto const first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    auto const last = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    std::free(block);
#else
    (void)bytes;
#endif
}
