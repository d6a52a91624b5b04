// What the mesh stages need of the tables beyond their row counts, except
// element geometry: element kind, column counts, node ids in range, and
// Neumann and convection records that fit the mesh's dimension. The console program checks
// node ids over its whole tables; the MPI tool over its slices, reducing the
// lowest row at fault over its ranks. Both get the rules in the same order.
#pragma once

#include "input/input_shapes.h"

#include <Eigen/Dense>
#include <functional>
#include <string>

// The first fault in the node columns [0, columns) of rows [0, rows) of the
// table of `file` ("connectivity.txt", ...), or "": node_references over
// whatever part of the table the caller holds.
using node_reference_check = std::function<std::string(char const* file, long long rows, int columns, int node_count)>;

// Call after explain_check_failure passed. "" when the tables can be
// processed, else one line naming the table, its 1-based line and the value
// at fault.
std::string validate_table_structure(Eigen::MatrixXd const& general, input_shapes const& shapes,
                                     node_reference_check const& references);
