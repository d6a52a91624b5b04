/*
 * Holds one boundary record and turns it into its signed matrix and load. The setters only store,
 * so compute_contribution has to run after nodes, values, coordinates and sign are set, and again
 * after any of them changes; until then the getters return the earlier result. The terms
 * themselves come from record_terms, chosen by the role.
 */
#include "mesh/robin_bc_class.h"

#include "mesh/p1_kernel.h"

#include <vector>

// Only the address is kept, so the role must outlive the record.
robin_bc_class::robin_bc_class(boundary_role const& record_role) : role(&record_role) {}

void robin_bc_class::set_nodes(Eigen::MatrixXd const& new_nodes) { nodes = new_nodes; }
void robin_bc_class::set_values(Eigen::MatrixXd const& row_values) { values = row_values.row(0); }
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
    auto const n = static_cast<int>(nodes.cols());
    std::vector<double> matrix(static_cast<std::size_t>(n * n), 0.0), load(static_cast<std::size_t>(n));
    // More nodes than coordinates: a quadratic edge (3 in 2D) or face (6 in 3D).
    record_terms(*role, values.data(), coordinates, n, static_cast<int>(coordinates.cols()), matrix.data(),
                 load.data());
    auto const s = static_cast<double>(determinant_sign);
    matrix_contribution.resize(n, n);
    nodal_contribution.resize(1, n);
    for (int j = 0; j < n; ++j) {
        // The buffer is row by row: with n = 3, entry (1, 2) is matrix[5]. A sign of -1 negates
        // matrix and load together.
        for (int k = 0; k < n; ++k) matrix_contribution(j, k) = s * matrix[static_cast<std::size_t>(j * n + k)];
        nodal_contribution(0, j) = s * load[static_cast<std::size_t>(j)];
    }
}
