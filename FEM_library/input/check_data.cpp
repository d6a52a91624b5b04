/*
 * Runs explain_check_failure on the eight tables and keeps only whether its reason is empty; the
 * text that names the broken rule is dropped.
 */
#include "input/check_data.h"

#include "input/explain_check_failure.h"

bool check_data(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& coordinates,
                Eigen::MatrixXd const& dirichlet_bc, Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc)
{
    return explain_check_failure(general, connectivity, coordinates, dirichlet_bc, material, source, line_neumann_bc,
                                 surf_neumann_bc)
        .empty();
}
