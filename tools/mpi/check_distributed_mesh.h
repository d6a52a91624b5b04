// The input checks that need the elements' geometry and the mesh's
// connectedness, run on the distributed mesh once every rank holds its
// share: each element's Jacobian determinant finite, non-zero and of
// element 0's sign, then an anchor (a Dirichlet node, a convection record
// whose terms are not zero) in every connected part, then boundary records
// whose terms stay within double; all by the library's rules.
#pragma once

#include "mesh_share.h"

#include <petscsys.h>
#include <string>

// Collective. Sets `reason` to "" and `orientation` to the sign every
// element's determinant shares (+1 or -1), or `reason` to the console
// program's reason for the first fault, the same on every rank (orientation
// 0 then).
PetscErrorCode check_distributed_mesh(MPI_Comm comm, mesh_share const& share, int* orientation, std::string* reason);
