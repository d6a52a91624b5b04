// One mesh node: its number, its coordinates and, after the solve, the
// value of the solution there. A plain value type; the node list's position
// is the node's identity.
#pragma once

#include <Eigen/Dense>

class node_class {
public:
    node_class();
    ~node_class();

    void set_id(int id);
    void set_coordinates(Eigen::VectorXd const& coordinates);
    void store_solution(double solution);

    int get_id() const;
    Eigen::VectorXd const& get_coordinates() const;
    double get_solution() const;

private:
    int id;
    Eigen::VectorXd coordinates;
    double solution;
};
