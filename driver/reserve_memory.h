// Prepares the memory the next allocations will need in one piece. On the
// virtual machines this program runs on, a page faulted in on first write
// costs about ten microseconds, and the object stages allocate hundreds of
// megabytes in small pieces.
#pragma once

#include <cstddef>

// Call once at the start of the program: keeps freed memory in the process
// (no trimming, no separate mappings for large blocks) so that what one
// stage frees, or what reserve_memory prepared, serves the following ones.
void keep_freed_memory();

// Grows the heap by about `bytes` as one block, prepared with
// populate_memory (huge pages, or mapped at once), and hands it back to the
// allocator for the following allocations. Best effort.
void reserve_memory(std::size_t bytes);
