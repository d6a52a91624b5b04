// Maps a freshly allocated block's pages in one request to the kernel. On the
// virtual machines this program runs on, pages faulted in one at a time as
// they are first written cost about ten times more.
#pragma once

#include <cstddef>

// Best effort: blocks under a megabyte, and kernels without bulk population,
// are left to fault in as usual.
void populate_memory(void* block, std::size_t bytes);
