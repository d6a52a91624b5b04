#include "mesh/surf_tri_neumann_bc_class.h"

#include "mesh/p1_kernel.h"

// The usual tetrahedron mesh has negated element matrices (its Jacobian
// determinants are negative), so its face loads are negated too.
void surf_tri_neumann_bc_class::compute_contribution()
{
    nodal_contribution = -static_cast<double>(orientation) * p1_neumann_load(value, p1_face_area(coordinates), 3);
}
