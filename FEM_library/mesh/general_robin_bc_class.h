// A piece of the boundary (edge or triangular face) that exchanges with its
// surroundings by convection, D du/dn = -h (u - u_inf): its boundary mass
// matrix goes into K and its ambient load into f. Like the Neumann loads,
// both take the mesh's orientation sign, as the element matrices do, so that
// either orientation solves the same problem.
#pragma once

#include <Eigen/Dense>

class general_robin_bc_class {
public:
    void set_nodes(Eigen::MatrixXd const& nodes);
    // The values of a table row after its node ids: h, then u_inf.
    void set_values(Eigen::MatrixXd const& row_values);
    void set_coordinates(Eigen::MatrixXd const& coordinates);
    // mesh_orientation_sign of the mesh: +1 (the default) usual, -1 reversed.
    void set_orientation(int sign);

    Eigen::MatrixXd const& get_nodes() const;
    double get_film_coefficient() const { return film_coefficient; }
    double get_ambient() const { return ambient; }
    // What the record adds to K (nodes x nodes) and to f (1 x nodes).
    Eigen::MatrixXd const& get_matrix_contribution() const;
    Eigen::MatrixXd const& get_nodal_contribution() const;
    // False when h or h u_inf times the size overflowed.
    bool has_finite_contribution() const;

protected:
    // Both contributions from the kernel's unsigned terms, times `sign`.
    void store(int nodes_per_record, double measure, int sign);

    Eigen::MatrixXd nodes;
    Eigen::MatrixXd coordinates;
    double film_coefficient = 0.0;
    double ambient = 0.0;
    int orientation = 1;
    Eigen::MatrixXd matrix_contribution;
    Eigen::MatrixXd nodal_contribution;
};
