// The signed Jacobian determinant of one element straight from the tables,
// by the P1 kernel that the element objects compute with, so that verdicts
// on the input (degenerate, orientation, slivers) agree with the elements.
#pragma once

#include "mesh/p1_kernel.h"

#include <Eigen/Dense>

// Element e of `connectivity` (node ids already checked to be in range) in
// `dim` dimensions: rows p_j - p_last (p1_kernel.h).
double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim);
