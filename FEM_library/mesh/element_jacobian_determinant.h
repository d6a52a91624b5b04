// The signed Jacobian determinant of one element straight from the tables,
// computed exactly as the element objects compute it, so that verdicts on
// the input (degenerate, orientation, slivers) agree with the elements.
#pragma once

#include "mesh/small_lu.h"

#include <Eigen/Dense>

// The determinant for any source of corners: `corner(i, k)` is coordinate k
// of the element's node i (i = 0 .. dim).
template <class corner_type>
double jacobian_determinant_of(int dim, corner_type const& corner)
{
    small_matrix J(dim, dim);
    for (int i = 0; i < dim; ++i)
        for (int k = 0; k < dim; ++k) J(i, k) = corner(i, k) - corner(dim, k);
    return determinant_of(factor_small(J));
}

// Element e of `connectivity` (node ids already checked to be in range) in
// `dim` dimensions: rows p_j - p_last, LU determinant.
double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim);
