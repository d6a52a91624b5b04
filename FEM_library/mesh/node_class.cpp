/*
 * Stores a node's number, coordinates and solution. A new node has number 0, solution 0 and empty
 * coordinates, and get_coordinates refers into the node itself.
 */
#include "mesh/node_class.h"

node_class::node_class() : id(0), solution(0.0) {}
node_class::~node_class() = default;

void node_class::set_id(int new_id) { id = new_id; }
void node_class::set_coordinates(Eigen::VectorXd const& new_coordinates) { coordinates = new_coordinates; }
void node_class::store_solution(double new_solution) { solution = new_solution; }

int node_class::get_id() const { return id; }
Eigen::VectorXd const& node_class::get_coordinates() const { return coordinates; }
double node_class::get_solution() const { return solution; }
