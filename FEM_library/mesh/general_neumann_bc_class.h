// A piece of the boundary (edge or triangular face) that carries a constant
// Neumann value, and the nodal load that value puts on its nodes. The value
// is the outward flux whichever way the mesh's elements run: the load takes
// the mesh's orientation sign, as the element matrices do.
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
    // mesh_orientation_sign of the mesh: +1 (the default) usual, -1 reversed.
    void set_orientation(int sign);

    Eigen::MatrixXd const& get_nodes() const;
    double get_value() const;
    Eigen::MatrixXd const& get_nodal_contribution() const;
    // False when value x size overflowed.
    bool has_finite_contribution() const;

protected:
    Eigen::MatrixXd nodes;
    Eigen::MatrixXd coordinates;
    double value;
    int orientation;
    Eigen::MatrixXd nodal_contribution;
};
