// The console program's warning about zero or negative diffusivities, over
// material.txt held as slices. (Its other warnings need the elements of
// other ranks and are not given here.)
#pragma once

#include "table_slice.h"

#include <mpi.h>
#include <string>
#include <vector>

// Collective; call once the slices passed check_input_slices. The same
// lines on every rank: the first row at fault over all ranks, and the count.
std::vector<std::string> slice_warnings(MPI_Comm comm, input_slices const& slices);
