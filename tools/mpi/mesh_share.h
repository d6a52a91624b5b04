// One rank's share of the mesh: the nodes it owns (a contiguous block of
// renumbered rows), every element touching them, the Neumann records and
// Dirichlet conditions on their nodes, all in local node ids so that the
// library's mesh objects can be built from it unchanged.
#pragma once

#include <Eigen/Dense>
#include <petscsys.h>
#include <utility>
#include <vector>

struct mesh_share {
    int dim = 0;
    PetscInt node_count = 0;           // of the whole mesh
    std::vector<PetscInt> first_rows;  // rank r owns rows [first_rows[r], first_rows[r+1])
    // Local nodes: the owned ones first, in row order, then the others they need.
    std::vector<PetscInt> row_of_local;
    Eigen::MatrixXd coordinates;       // one row per local node
    Eigen::MatrixXd connectivity;      // local node ids
    Eigen::MatrixXd material, source;  // one row per element of the share
    Eigen::MatrixXd line_neumann_bc;   // local node ids, value
    Eigen::MatrixXd surf_neumann_bc;
    std::vector<std::pair<int, double>> dirichlet;  // local node id, value

    PetscInt owned_count(int rank) const { return first_rows[rank + 1] - first_rows[rank]; }
};
