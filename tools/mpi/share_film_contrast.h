// The largest film contrast of the convection records, by the library's
// per-record rule, found by each rank over the records of its share and
// reduced with the record's line, so that no rank holds the whole mesh.
#pragma once

#include "mesh_share.h"

#include "input/film_contrast.h"

#include <petscsys.h>

// Collective; call once the share holds its ghosts' coordinates. `smallest`
// is the smallest positive diffusivity of the whole mesh (infinite when none
// is positive: no contrast then, that has its own warning). Sets `worst` to
// the same record on every rank, the first line among equals as the console
// program picks it.
PetscErrorCode share_film_contrast(MPI_Comm comm, mesh_share const& share, double smallest, film_contrast* worst);
