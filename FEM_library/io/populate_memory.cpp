#include "io/populate_memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

// The whole pages of `alignment` bytes inside [block, block + bytes).
bool aligned_interior(void* block, std::size_t bytes, std::uintptr_t alignment, void*& first, std::size_t& length)
{
    auto const start = reinterpret_cast<std::uintptr_t>(block);
    auto const begin = (start + alignment - 1) & ~(alignment - 1);
    auto const end = (start + bytes) & ~(alignment - 1);
    if (end <= begin) return false;
    first = reinterpret_cast<void*>(begin);
    length = end - begin;
    return true;
}

}  // namespace

void populate_memory(void* block, std::size_t bytes)
{
    if (block == nullptr || bytes < (std::size_t{1} << 20)) return;
    void* first = nullptr;
    std::size_t length = 0;
#ifdef MADV_HUGEPAGE
    // Faulting huge pages in on demand measured faster than populating them
    // up front, and touches only what is used.
    if (aligned_interior(block, bytes, std::uintptr_t{2} << 20, first, length) &&
        ::madvise(first, length, MADV_HUGEPAGE) == 0)
        return;
#endif
#ifdef MADV_POPULATE_WRITE
    if (aligned_interior(block, bytes, 4096, first, length)) ::madvise(first, length, MADV_POPULATE_WRITE);
#endif
}
