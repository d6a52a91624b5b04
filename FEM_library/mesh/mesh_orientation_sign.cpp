#include "mesh/mesh_orientation_sign.h"

int mesh_orientation_sign(int const dim, double const determinant)
{
    int const sign = determinant > 0.0 ? 1 : determinant < 0.0 ? -1 : 0;
    // The determinant's rows p_j - p_last list a triangle's corners in a
    // cyclic order of its own (an even permutation), but a tetrahedron's in
    // one that is odd: the usual tetrahedron has a negative determinant.
    if (dim == 2) return sign;
    if (dim == 3) return -sign;
    return 0;
}
