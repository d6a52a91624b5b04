// Minus the area of the triangle whose corners are rows 0, 1, 2 of the
// 3-column `points`. The sign is part of the 3D sign convention.
#pragma once

#include <Eigen/Dense>

double calculate_area_of_triangle(Eigen::MatrixXd const& points);
