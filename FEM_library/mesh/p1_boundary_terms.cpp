#include "mesh/p1_boundary_terms.h"

#include "mesh/calculate_area_of_triangle.h"
#include "mesh/calculate_distance.h"

double p1_edge_length(Eigen::MatrixXd const& points) { return calculate_distance(points); }

double p1_triangle_area(Eigen::MatrixXd const& points) { return -calculate_area_of_triangle(points); }

// value x measure first, then the share: the order the Neumann loads have
// always used, so their results stay bit for bit what they were.
Eigen::RowVectorXd p1_neumann_load(double const value, double const measure, int const nodes)
{
    return Eigen::RowVectorXd::Constant(nodes, (value * measure) / static_cast<double>(nodes));
}

// The exact integral of Ni Nj over a P1 simplex of n nodes is
// measure (1 + delta_ij) / (n (n + 1)).
Eigen::MatrixXd p1_convection_matrix(double const h, double const measure, int const nodes)
{
    double const off_diagonal = (h * measure) / static_cast<double>(nodes * (nodes + 1));
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Constant(nodes, nodes, off_diagonal);
    matrix.diagonal() *= 2.0;
    return matrix;
}

Eigen::RowVectorXd p1_convection_load(double const h, double const ambient, double const measure, int const nodes)
{
    return p1_neumann_load(h * ambient, measure, nodes);
}
