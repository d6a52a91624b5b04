// The rank's rows of the same constrained system the console program solves
// with row substitution: element matrices and loads from closed-form P1
// kernels over the share's arrays (or the P2 kernel's quadrature on
// quadratic elements), Neumann loads on edges (2D) and faces
// (3D), convection matrices and loads on the same, then the Dirichlet conditions (constrained columns moved to the
// right-hand side, constrained rows and columns zeroed, 1 on their
// diagonal). Only owned rows are built, with exactly preallocated storage.
#pragma once

#include "mesh_share.h"

#include <petscmat.h>

// `orientation` is the sign every element's Jacobian determinant shares, as
// the input check found it. When it is -1 the stiffness matrix is negative
// definite and the element part is negated, since CG with multigrid needs it
// the other way round; the solution is the same. The convection terms join
// the system the right way round. The Neumann loads follow
// the mesh's orientation, so that a reversed mesh solves the same problem.
PetscErrorCode assemble_owned_rows(MPI_Comm comm, mesh_share const& share, int orientation, Mat* K, Vec* f);
