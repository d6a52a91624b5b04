// The tables of a folder read by all ranks together: general.txt whole
// on every rank, each other table as one run of rows per rank. No rank
// holds any table whole, and no rank reads another's rows.
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <string>

// Collective. Every rank reads general.txt whole and its own byte range of
// each other table (split evenly by bytes and moved to line starts, so each
// line belongs to exactly one rank), with the console program's rules for a
// table's text. `reason` receives "" or, the same on every rank, the console
// program's reason for the first table in file order that is not well
// formed ("PATH: line 7: ..."), the fault being the one a pass over the
// whole file meets first. Unopened files are listed in slices.unopened.
PetscErrorCode read_input_slices(MPI_Comm comm, std::string const& folder, input_slices* slices, std::string* reason);
