// The input checks that need the elements' geometry and the mesh's
// connectedness, run on the distributed mesh once every rank holds its
// share: each element's Jacobian determinant finite, non-zero and of
// element 0's sign, then a Dirichlet node in every connected part.
#pragma once

#include "mesh_share.h"

#include <mpi.h>
#include <string>

// Collective. Returns "" and sets `orientation` to the sign every element's
// determinant shares (+1 or -1), or the console program's reason for the
// first fault, the same on every rank (orientation 0 then).
std::string check_distributed_mesh(MPI_Comm comm, mesh_share const& share, int& orientation);
