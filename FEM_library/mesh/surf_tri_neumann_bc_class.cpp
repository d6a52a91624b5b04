#include "mesh/surf_tri_neumann_bc_class.h"

#include "mesh/p1_kernel.h"

// The usual tetrahedron's Jacobian determinant is negative, and so are its
// element matrices and these loads.
surf_tri_neumann_bc_class::surf_tri_neumann_bc_class() { determinant_sign = -1; }

void surf_tri_neumann_bc_class::compute_contribution()
{
    nodal_contribution = static_cast<double>(determinant_sign) * p1_neumann_load(value, p1_face_area(coordinates), 3);
}
