/*
 * Holds a boundary record's nodes, coordinates, flux and sign, from which a derived class such as
 * line_neumann_bc_class computes nodal_contribution. The setters do not recompute it, so
 * compute_contribution must follow the last of them; until then the contribution is empty and
 * counts as finite.
 */
#include "mesh/general_neumann_bc_class.h"

general_neumann_bc_class::general_neumann_bc_class() : value(0.0), determinant_sign(1) {}
general_neumann_bc_class::~general_neumann_bc_class() = default;

void general_neumann_bc_class::set_nodes(Eigen::MatrixXd const& new_nodes) { nodes = new_nodes; }
void general_neumann_bc_class::set_value(double new_value) { value = new_value; }
// Reads only the first entry, so row_values must not be empty.
void general_neumann_bc_class::set_values(Eigen::MatrixXd const& row_values) { value = row_values(0, 0); }
void general_neumann_bc_class::set_coordinates(Eigen::MatrixXd const& new_coordinates)
{
    coordinates = new_coordinates;
}
void general_neumann_bc_class::set_determinant_sign(int sign) { determinant_sign = sign; }

Eigen::MatrixXd const& general_neumann_bc_class::get_nodes() const { return nodes; }
double general_neumann_bc_class::get_value() const { return value; }
Eigen::MatrixXd const& general_neumann_bc_class::get_nodal_contribution() const { return nodal_contribution; }
bool general_neumann_bc_class::has_finite_contribution() const { return nodal_contribution.allFinite(); }
