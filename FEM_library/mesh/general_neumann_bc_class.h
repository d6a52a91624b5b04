// A piece of the boundary (edge or triangular face) that carries a constant
// Neumann value, and the nodal load that value puts on its nodes. The value
// is the outward flux whichever way the mesh's elements run: the load takes
// the sign of the elements' Jacobian determinants, as their matrices do.
#pragma once

#include <Eigen/Dense>

class general_neumann_bc_class {
public:
    general_neumann_bc_class();
    ~general_neumann_bc_class();

    void set_nodes(Eigen::MatrixXd const& nodes);
    void set_value(double value);
    // The values of a table row after its node ids: here the flux alone.
    void set_values(Eigen::MatrixXd const& row_values);
    void set_coordinates(Eigen::MatrixXd const& coordinates);
    // The sign (+1 or -1) of the mesh's Jacobian determinants; by default
    // the usual mesh's: +1 for counter-clockwise triangles (edges), -1 for
    // tetrahedra with (p1 - p0).((p2 - p0) x (p3 - p0)) > 0 (faces).
    void set_determinant_sign(int sign);

    Eigen::MatrixXd const& get_nodes() const;
    double get_value() const;
    Eigen::MatrixXd const& get_nodal_contribution() const;
    // False when value x size overflowed.
    bool has_finite_contribution() const;

protected:
    Eigen::MatrixXd nodes;
    Eigen::MatrixXd coordinates;
    double value;
    int determinant_sign;
    Eigen::MatrixXd nodal_contribution;
};
