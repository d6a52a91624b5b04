/*
 * Asks Linux to back the whole pages inside a large block before their first write.
 */
#include "populate_memory.h"

#include <cstdint>
#include <sys/mman.h>

void populate_memory(void* block, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t page = 4096;
    if (block == nullptr || bytes < (std::size_t{1} << 20)) return;
    // Start rounds up and end down: a block at 4100 begins at 8192.
    auto const first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    auto const last = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}
