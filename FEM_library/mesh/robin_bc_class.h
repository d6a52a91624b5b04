// A piece of the boundary (an edge of a triangle mesh or a triangular face
// of a tetrahedron mesh, by its node count) whose terms its boundary role
// gives (mesh/boundary_role.h): convection to its surroundings, D du/dn =
// -h (u - u_inf), by default, its boundary mass matrix into K and its
// ambient load into f. Like the Neumann loads, both take the sign of the
// elements' Jacobian determinants, as their matrices do, so that either
// orientation solves the same problem.
#pragma once

#include "mesh/boundary_role.h"

#include <Eigen/Dense>

class robin_bc_class {
public:
    explicit robin_bc_class(boundary_role const& role = boundary_role_of(table_role::convection));

    void set_nodes(Eigen::MatrixXd const& nodes);
    // The values of a table row after its node ids: for convection h, then u_inf.
    void set_values(Eigen::MatrixXd const& row_values);
    void set_coordinates(Eigen::MatrixXd const& coordinates);
    // The sign (+1 or -1) of the mesh's Jacobian determinants.
    void set_determinant_sign(int sign);

    Eigen::MatrixXd const& get_nodes() const;
    // What the record adds to K (nodes x nodes; zero for a role without a
    // matrix) and to f (1 x nodes).
    Eigen::MatrixXd const& get_matrix_contribution() const;
    Eigen::MatrixXd const& get_nodal_contribution() const;
    // False when its terms (h or h u_inf times the size) overflowed.
    bool has_finite_contribution() const;

    // Both contributions from the role's unsigned terms over the piece's
    // length or area, times the determinant sign.
    void compute_contribution();

private:
    boundary_role const* role;
    Eigen::MatrixXd nodes;
    Eigen::MatrixXd coordinates;
    Eigen::RowVectorXd values;
    int determinant_sign = 1;
    Eigen::MatrixXd matrix_contribution;
    Eigen::MatrixXd nodal_contribution;
};
