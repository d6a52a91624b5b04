// Everything the mesh-building and solving steps rely on beyond the row
// counts of explain_check_failure: element kind, column counts, node references in
// range, Neumann and convection records that exist with valid h and
// ambient values, and elements that are neither
// degenerate nor of mixed orientation. One linear pass over the tables.
#pragma once

#include "io/input_tables.h"

#include <Eigen/Dense>
#include <string>

// Call after explain_check_failure passed (check_input does). Returns "" when the tables can be processed,
// and sets `orientation` to the sign (+1 or -1) every element's Jacobian
// determinant shares; else one line naming the table, its 1-based line and
// the value at fault.
std::string validate_input_tables(input_tables const& tables, int& orientation);
