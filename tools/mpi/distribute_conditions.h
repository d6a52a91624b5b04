// The Dirichlet conditions of a rank's share: each listing goes to the
// owner of its node, where the library's rule settles each node's listings
// (the last holds); the warning for disagreeing listings is the whole
// table's, as the console program words it.
#pragma once

#include "mesh_share.h"
#include "table_slice.h"

#include <petscsys.h>
#include <string>

// Collective. The first `count` rows of `dirichlet` are listings, row r's
// node renumbered as rows[r]. Fills share->prescribed and prescribed_value
// for the owned nodes; `disagreement` receives, on every rank, "" or the
// warning for the first node listed with different values.
PetscErrorCode send_conditions(MPI_Comm comm, table_slice const& dirichlet, PetscInt count, PetscInt const* rows,
                               mesh_share* share, std::string* disagreement);
