// Prepares a freshly allocated block that is about to be written. On the
// virtual machines this program runs on, every 4 KiB page faulted in on
// first write costs about ten microseconds, which for the object and
// assembly stages adds up to more than their own work.
#pragma once

#include <cstddef>
#include <vector>

// Asks for transparent huge pages over the block (one fault per 2 MiB,
// faulted in as written); where the kernel refuses, maps its pages in one
// request instead. Best effort: blocks under a megabyte, and kernels with
// neither, are left to fault in as usual.
void populate_memory(void* block, std::size_t bytes);

// Room for `count` items in `v`, prepared as above before anything is
// written: for the large work arrays of the assembly and its helpers.
template <class item>
void reserve_prepared(std::vector<item>& v, std::size_t count)
{
    v.reserve(count);
    populate_memory(v.data(), count * sizeof(item));
}
