// Length of the edge between rows 0 and 1 of `points`, measured in the x-y
// plane (a third column does not enter).
#pragma once

#include <Eigen/Dense>

double calculate_distance(Eigen::MatrixXd const& points);
