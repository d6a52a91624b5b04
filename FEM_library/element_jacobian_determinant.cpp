/*
 * Builds the edge vectors that run from an element's last node to its others and takes the
 * determinant from their LU factors; swapping two of those others flips the sign.
 */
#include "element_jacobian_determinant.h"

#include "small_lu.h"

double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim)
{
    small_matrix J(dim, dim);
    auto const last = static_cast<Eigen::Index>(connectivity(e, dim));
    for (int i = 0; i < dim; ++i) {
        auto const node = static_cast<Eigen::Index>(connectivity(e, i));
        for (int k = 0; k < dim; ++k) J(i, k) = coordinates(node, k) - coordinates(last, k);
    }
    return determinant_of(factor_small(J));
}
