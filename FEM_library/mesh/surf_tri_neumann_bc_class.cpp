#include "mesh/surf_tri_neumann_bc_class.h"

#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

// The usual tetrahedron's Jacobian determinant is negative, and so are its
// element matrices and these loads.
surf_tri_neumann_bc_class::surf_tri_neumann_bc_class() { determinant_sign = -1; }

// Three nodes: the flat triangle; six: the quadratic face (vertices, then
// edge nodes).
void surf_tri_neumann_bc_class::compute_contribution()
{
    auto const sign = static_cast<double>(determinant_sign);
    if (nodes.cols() == 6)
        nodal_contribution = sign * p2_neumann_load(value, p2_facet_integrals(coordinates));
    else
        nodal_contribution = sign * p1_neumann_load(value, p1_face_area(coordinates), 3);
}
