#include "mesh/surf_tri_robin_bc_class.h"

#include "mesh/p1_kernel.h"

// Negated on the usual tetrahedron mesh, as its element matrices are (the
// same rule as the face Neumann loads).
void surf_tri_robin_bc_class::compute_contribution() { store(3, p1_face_area(coordinates), -orientation); }
