// For the first nodes of a mesh, the distinct nodes that share an element
// with each: the partitioner's node graph and the pattern of a rank's rows
// are both this list.
#pragma once

#include <Eigen/Dense>
#include <petscsys.h>
#include <vector>

// Nodes 0 .. rows-1 of `connectivity` (node ids below node_count, one
// element a row): node r's neighbours, sorted, are
// columns[start[r]] .. columns[start[r + 1] - 1]; the node itself is among
// them only `with_self`.
void node_neighbours(Eigen::MatrixXd const& connectivity, PetscInt rows, std::size_t node_count, bool with_self,
                     std::vector<PetscInt>& start, std::vector<PetscInt>& columns);
