// The signed Jacobian determinant of one element straight from the tables,
// computed exactly as the element objects compute it, so that verdicts on
// the input (degenerate, orientation, slivers) agree with the elements.
#pragma once

#include <Eigen/Dense>

// Element e of `connectivity` (node ids already checked to be in range) in
// `dim` dimensions: rows p_j - p_last, LU determinant.
double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim);
