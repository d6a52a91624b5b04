// The elements of a rank's share: each element, with its diffusivity and
// source, goes to every rank owning one of its nodes.
#pragma once

#include "mesh_share.h"
#include "table_slice.h"

#include <petscsys.h>

// Collective. `rows` holds the renumbered rows of the nodes of this rank's
// connectivity slice, the kind's nodes_per_element an element. Fills
// share->element_row, element_nodes (global rows until fetch_ghosts),
// material and source.
PetscErrorCode send_elements(MPI_Comm comm, input_slices const& slices, PetscInt const* rows, mesh_share* share);
