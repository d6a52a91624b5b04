// Rows of a node-id table (elements, Neumann edges or faces) that list the
// same node set as an earlier row, in any order. O(n log n) whatever the
// mesh: a node shared by every element (a fan) costs no more than the rest.
#pragma once

#include <Eigen/Dense>

#include <cstddef>

struct repeated_rows {
    std::size_t count = 0;    // rows whose node set an earlier row holds
    Eigen::Index first = -1;  // the first such row (0-based), or -1
    Eigen::Index twin = -1;   // the earliest row with first's node set
};

// Rows 0..rows-1 of `table`, whose first `columns` (at most four) hold node
// ids in 0..node_count-1 (checked before).
repeated_rows find_repeated_rows(Eigen::MatrixXd const& table, Eigen::Index rows, int columns, int node_count);
