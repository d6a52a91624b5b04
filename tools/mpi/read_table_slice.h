// One table file read by all ranks at once: each rank reads its even share
// of the bytes, moved to line starts so that every line has one reader, and
// parses it with the console program's own pass. The ranks then combine
// what their runs saw into the verdict of one pass over the whole file.
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <string>

// Collective. Fills `slice` and sets `problem` to "" or why the file is
// not a table, worded as read_data words it ("line 7: 'x' is not a
// number", "is a FIFO, not a table file"), the same on every rank. A file
// that cannot be opened reads as the placeholder, with `unopened` saying
// why ("" otherwise).
PetscErrorCode read_table_slice(MPI_Comm comm, std::string const& path, table_slice* slice, std::string* unopened,
                                std::string* problem);
