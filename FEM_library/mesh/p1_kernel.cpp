/*
 * Builds the loads and the convection matrix of a linear boundary piece from scalar formulas; the
 * convection load is a constant load of value h times ambient.
 */
#include "mesh/p1_kernel.h"

Eigen::RowVectorXd p1_neumann_load(double const value, double const measure, int const nodes)
{
    return Eigen::RowVectorXd::Constant(nodes, p1_boundary_share(value, measure, nodes));
}

Eigen::MatrixXd p1_convection_matrix(double const h, double const measure, int const nodes)
{
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Constant(nodes, nodes, p1_convection_entry(h, measure, nodes, false));
    // Overwrites the off-diagonal value that the fill put here too.
    matrix.diagonal().setConstant(p1_convection_entry(h, measure, nodes, true));
    return matrix;
}

Eigen::RowVectorXd p1_convection_load(double const h, double const ambient, double const measure, int const nodes)
{
    return p1_neumann_load(h * ambient, measure, nodes);
}
