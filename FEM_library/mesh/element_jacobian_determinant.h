// The signed Jacobian determinant of one element straight from the tables,
// by the P1 kernel that the element objects compute with, so that verdicts
// on the input (degenerate, orientation, slivers) agree with the elements.
#pragma once

#include "mesh/p1_kernel.h"

#include <Eigen/Dense>

// The determinant for any source of corners: `corner(i, k)` is coordinate k
// of the element's node i (i = 0 .. dim). Kept for callers written before
// the kernel; p1_determinant is the same function.
template <class corner_type>
double jacobian_determinant_of(int dim, corner_type const& corner)
{
    return p1_determinant(dim, corner);
}

// Element e of `connectivity` (node ids already checked to be in range) in
// `dim` dimensions: rows p_j - p_last (p1_kernel.h).
double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim);
