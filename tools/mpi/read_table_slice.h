// One table file read by all ranks at once: each rank reads its even share
// of the bytes, moved to line starts so that every line has one reader, and
// parses it with the console program's own pass. The ranks then combine
// what their runs saw into the verdict of one pass over the whole file.
#pragma once

#include "table_slice.h"

#include "io/content_digest.h"

#include <petscsys.h>
#include <string>

// Collective. Fills `slice` and sets `problem` to "" or why the file is
// not a table, worded as read_data words it ("line 7: 'x' is not a
// number", "is a FIFO, not a table file"), the same on every rank. A file
// that cannot be opened reads as the placeholder, with `unopened` saying
// why ("" otherwise).
// With `digest`, rank 0 also gets what the whole file held (the ranks'
// pieces combined), for the result stamp; `*digested` says whether it was read.
PetscErrorCode read_table_slice(MPI_Comm comm, std::string const& path, table_slice* slice, std::string* unopened,
                                std::string* problem, content_digest* digest = nullptr, bool* digested = nullptr);
