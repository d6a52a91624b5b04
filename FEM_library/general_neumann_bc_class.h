// A piece of the boundary (edge or triangular face) that carries a constant
// Neumann value, and the nodal load that value puts on its nodes.
#pragma once

#include <Eigen/Dense>

class general_neumann_bc_class {
public:
    general_neumann_bc_class();
    ~general_neumann_bc_class();

    void set_nodes(Eigen::MatrixXd const& nodes);
    void set_value(double value);
    void set_coordinates(Eigen::MatrixXd const& coordinates);

    Eigen::MatrixXd const& get_nodes() const;
    double get_value() const;
    Eigen::MatrixXd const& get_nodal_contribution() const;
    // False when value x size overflowed.
    bool has_finite_contribution() const;

protected:
    Eigen::MatrixXd nodes;
    Eigen::MatrixXd coordinates;
    double value;
    Eigen::MatrixXd nodal_contribution;
};
