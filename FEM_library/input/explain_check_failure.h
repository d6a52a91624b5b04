// The consistency rules of the input tables, each with the reason it gives
// when it does not hold, so that a user knows which table to fix.
// check_input applies them, check_data answers yes or no by them.
#pragma once

#include "input/input_shapes.h"

#include <Eigen/Dense>
#include <string>

// Returns "" when every rule holds, else one line naming the first rule that
// does not hold, with the numbers it compared.
std::string explain_check_failure(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& dirichlet_bc,
                                  Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                                  Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc);

// The same rules over the tables' shapes, for a caller that holds no table
// whole; `general` is read whole.
std::string explain_check_failure(Eigen::MatrixXd const& general, input_shapes const& shapes);
