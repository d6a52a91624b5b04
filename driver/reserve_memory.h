// Maps the memory the next allocations will need in one request to the
// kernel. On the virtual machines this program runs on, a page faulted in
// one at a time costs about ten times more than a page mapped in bulk, and
// the object stages allocate hundreds of megabytes in small pieces.
#pragma once

#include <cstddef>

// Call once at the start of the program: keeps freed memory in the process
// (no trimming, no separate mappings for large blocks) so that what one
// stage frees, or what reserve_memory mapped, serves the following ones.
void keep_freed_memory();

// Grows the heap by about `bytes`, mapped at once, and hands it back to the
// allocator for the following allocations. Best effort: does nothing where
// the kernel cannot populate memory in bulk.
void reserve_memory(std::size_t bytes);
