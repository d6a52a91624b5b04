// Checks that the eight input tables fit together: row counts against the
// counts announced in general.txt, with the single-0 placeholder allowed
// for the two Neumann tables. It is the yes-or-no form of
// explain_check_failure: the run's check (check_input) calls that one
// directly, because it must say which rule failed and the MPI tool holds
// only the tables' shapes; the tests pin the two to the same answer.
#pragma once

#include <Eigen/Dense>

bool check_data(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& coordinates,
                Eigen::MatrixXd const& dirichlet_bc, Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc);
