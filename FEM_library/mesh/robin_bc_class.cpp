#include "mesh/robin_bc_class.h"

#include "mesh/p1_kernel.h"

void robin_bc_class::set_nodes(Eigen::MatrixXd const& new_nodes) { nodes = new_nodes; }
void robin_bc_class::set_values(Eigen::MatrixXd const& row_values)
{
    film_coefficient = row_values(0, 0);
    ambient = row_values(0, 1);
}
void robin_bc_class::set_coordinates(Eigen::MatrixXd const& new_coordinates) { coordinates = new_coordinates; }
void robin_bc_class::set_determinant_sign(int sign) { determinant_sign = sign; }

Eigen::MatrixXd const& robin_bc_class::get_nodes() const { return nodes; }
Eigen::MatrixXd const& robin_bc_class::get_matrix_contribution() const { return matrix_contribution; }
Eigen::MatrixXd const& robin_bc_class::get_nodal_contribution() const { return nodal_contribution; }
bool robin_bc_class::has_finite_contribution() const
{
    return matrix_contribution.allFinite() && nodal_contribution.allFinite();
}

void robin_bc_class::compute_contribution()
{
    auto const nodes_per_record = static_cast<int>(nodes.cols());
    double const measure = p1_facet_measure(coordinates, nodes_per_record);
    auto const s = static_cast<double>(determinant_sign);
    matrix_contribution = s * p1_convection_matrix(film_coefficient, measure, nodes_per_record);
    nodal_contribution = s * p1_convection_load(film_coefficient, ambient, measure, nodes_per_record);
}
