/*
 * Feeds the P1 determinant directly from the tables, without building an element object.
 */
#include "mesh/element_jacobian_determinant.h"

double element_jacobian_determinant(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                                    Eigen::Index e, int dim)
{
    // Node ids are stored as doubles, so each is converted to a row index first.
    return p1_determinant(dim,
                          [&](int i, int k) { return coordinates(static_cast<Eigen::Index>(connectivity(e, i)), k); });
}
