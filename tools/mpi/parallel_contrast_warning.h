// poisson-mpi's warning that the diffusivity contrast is beyond what its
// solve answers accurately, by the library's rule: the contrast is reduced
// over the ranks' rows of material.txt, the solve is the one the options set
// up.
#pragma once

#include "table_slice.h"

#include <petscksp.h>
#include <string>

// Collective; call while the slices still hold material.txt.
PetscErrorCode slice_diffusivity_contrast(MPI_Comm comm, table_slice const& material, double* contrast);

// Sets `line` to the warning, the same on every rank, or to "" when the
// contrast is within the limit of the solve set up in `ksp` (iterative, or
// direct with -ksp_type preonly).
PetscErrorCode parallel_contrast_warning(KSP ksp, double contrast, std::string* line);
