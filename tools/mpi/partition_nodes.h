// Splits the nodes among the ranks with a graph partitioner (PT-Scotch via
// PETSc's MatPartitioning) and renumbers them so that each rank owns one
// contiguous block of rows. A node-id split would only balance meshes that
// happen to be numbered in grid order.
#pragma once

#include <Eigen/Dense>
#include <mpi.h>
#include <petscsys.h>
#include <vector>

struct node_numbering {
    std::vector<PetscInt> row_of_node;  // rank 0 only: renumbered row of each input node
    std::vector<PetscInt> first_rows;   // every rank: rank r owns [first_rows[r], first_rows[r+1])
};

// `connectivity` is read on rank 0 only.
node_numbering partition_nodes(MPI_Comm comm, Eigen::MatrixXd const& connectivity, PetscInt node_count);
