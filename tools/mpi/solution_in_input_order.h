// Brings the solution from the ranks that own its renumbered rows back to
// the ranks that read each node, in input order, for the result files that
// every rank writes its own slice of.
#pragma once

#include "mesh_share.h"
#include "partition_nodes.h"

#include <petscvec.h>
#include <vector>

// This rank's owned rows of x, prescribed nodes at their value exactly.
PetscErrorCode owned_solution(Vec x, mesh_share const& share, std::vector<double>* held);

// Collective. `values`: one value per node of this rank's coordinates slice;
// prescribed nodes hold their value exactly, not just to the solver's
// tolerance.
PetscErrorCode solution_in_input_order(MPI_Comm comm, Vec x, mesh_share const& share, node_numbering const& numbering,
                                       std::vector<double>* values);
