// Brings the distributed solution to rank 0 and back into the input's node
// order, for the result writer.
#pragma once

#include <petscvec.h>
#include <vector>

// Rank 0: one value per input node; other ranks: empty.
// `row_of_node` is read on rank 0 only.
std::vector<double> gather_solution(MPI_Comm comm, Vec x, std::vector<PetscInt> const& row_of_node);
