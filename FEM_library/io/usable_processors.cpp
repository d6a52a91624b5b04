/*
 * Reads the calling thread's affinity mask from the kernel and repacks it into plain bytes, which
 * a separate step counts. If an allocation fails or no buffer size is accepted, the mask is built
 * from the hardware's concurrency instead.
 */
#include "io/usable_processors.h"

#include <sched.h>

#include <algorithm>
#include <bitset>
#include <thread>

std::vector<unsigned char> usable_processor_mask()
{
    // Grown until the kernel's mask fits: machines may have more than
    // cpu_set_t's 1024 processors.
    for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) break;
        std::size_t const bytes = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(bytes, set);
        // The call fails when the buffer is smaller than the kernel's own mask, so a failure leads
        // to a retry with twice the size.
        if (sched_getaffinity(0, bytes, set) == 0) {
            std::vector<unsigned char> mask(bytes, 0);
            for (int cpu = 0; cpu < processors; ++cpu)
                if (CPU_ISSET_S(cpu, bytes, set))
                    mask[static_cast<std::size_t>(cpu / 8)] |= static_cast<unsigned char>(1u << (cpu % 8));
            CPU_FREE(set);
            return mask;
        }
        CPU_FREE(set);
    }
    // hardware_concurrency may return 0 when the count is unknown; the mask then still holds
    // processor 0.
    unsigned const all = std::max(1u, std::thread::hardware_concurrency());
    // Rounded up to whole bytes: 12 processors take (12 + 7) / 8 = 2 bytes.
    std::vector<unsigned char> mask((all + 7) / 8, 0);
    for (unsigned cpu = 0; cpu < all; ++cpu) mask[cpu / 8] |= static_cast<unsigned char>(1u << (cpu % 8));
    return mask;
}

unsigned processor_count(std::vector<unsigned char> const& mask)
{
    unsigned count = 0;
    for (unsigned char byte : mask) count += static_cast<unsigned>(std::bitset<8>(byte).count());
    return count;
}

unsigned usable_processors() { return std::max(1u, processor_count(usable_processor_mask())); }
