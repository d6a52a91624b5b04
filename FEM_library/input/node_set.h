// An element, edge or face as the set of its node ids, whatever the order
// its table row lists them in: the key of the input checks that compare
// rows (duplicates, Neumann records against element sides).
#pragma once

#include <Eigen/Dense>

#include <array>

using node_set = std::array<int, 4>;  // sorted node ids; unused places hold -1

// Sorts the first `count` ids (at most four) in place.
void sort_first(node_set& nodes, int count);

// The first `count` columns of `table`'s row, sorted.
node_set sorted_nodes(Eigen::MatrixXd const& table, Eigen::Index row, int count);
