// poisson-mpi's warnings that the diffusivity contrast, or a convection
// record's film contrast, is beyond what its solve answers accurately, by
// the library's rules: the diffusivity range is reduced over the ranks' rows
// of material.txt, the solve is the one the options set up.
#pragma once

#include "table_slice.h"

#include "input/diffusivity_contrast.h"
#include "input/film_contrast.h"

#include <petscksp.h>
#include <string>

// Collective; call while the slices still hold material.txt. Sets `range`
// to the whole mesh's, the same on every rank.
PetscErrorCode slice_diffusivity_contrast(MPI_Comm comm, table_slice const& material, diffusivity_range* range);

// Sets `line` to the warning, the same on every rank, or to "" when the
// contrast is within the limit of the solve set up in `ksp` (iterative, or
// direct with -ksp_type preonly).
PetscErrorCode parallel_contrast_warning(KSP ksp, double contrast, std::string* line);

// Likewise for the largest film contrast (share_film_contrast.h); a direct
// solve is never warned.
PetscErrorCode parallel_film_contrast_warning(KSP ksp, film_contrast const& worst, std::string* line);
