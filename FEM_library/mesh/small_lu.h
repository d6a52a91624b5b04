// LU decomposition with partial pivoting of a d x d matrix (d <= 3): the
// Jacobian of one element. Written out because the library's general
// routines cost several times more than the arithmetic for matrices this
// small, and it runs once per element; it takes the same pivots and does the
// same operations in the same order as Eigen's PartialPivLU, so determinants
// and inverses equal the library's to the last bit.
#pragma once

#include <Eigen/Core>

using small_matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 4, 4>;

struct small_lu {
    small_matrix lu;  // unit lower factor below the diagonal, upper factor on and above it
    int permutation[3] = {0, 1, 2};
    bool odd = false;  // an odd number of row swaps
};

small_lu factor_small(small_matrix matrix);
double determinant_of(small_lu const& factors);
small_matrix inverse_of(small_lu const& factors);
