// The console program's warning about zero or negative diffusivities, over
// material.txt held as slices. (Its other warnings need the elements of
// other ranks and are not given here.)
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <string>
#include <vector>

struct slice_findings {
    // The same lines on every rank: the first row at fault over all ranks, and the count.
    std::vector<std::string> warnings;
    // Whether every diffusivity is positive, which makes the system positive
    // definite (with either orientation, after the negation).
    bool every_diffusivity_positive = true;
};

// Collective; call once the slices passed check_input_slices.
PetscErrorCode slice_warnings(MPI_Comm comm, input_slices const& slices, slice_findings* findings);
