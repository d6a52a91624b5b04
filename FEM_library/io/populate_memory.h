// Prepares a freshly allocated block that is about to be written. On the
// virtual machines this program runs on, every 4 KiB page faulted in on
// first write costs about ten microseconds, which for a large table, or the
// heap the console program reserves for its object and assembly stages,
// adds up to more than the work itself.
#pragma once

#include <cstddef>

// Asks for transparent huge pages over the block (one fault per 2 MiB,
// faulted in as written); where the kernel refuses, maps its pages in one
// request instead. Best effort: blocks under a megabyte, and kernels with
// neither, are left to fault in as usual.
void populate_memory(void* block, std::size_t bytes);
