/*
 * Takes the length from the P1 kernel, without a formula of its own.
 */
#include "mesh/calculate_distance.h"

#include "mesh/p1_kernel.h"

double calculate_distance(Eigen::MatrixXd const& points) { return p1_edge_length(points); }
