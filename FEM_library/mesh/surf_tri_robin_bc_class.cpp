/*
 * Gives store the face's node count, 3, and its area.
 */
#include "mesh/surf_tri_robin_bc_class.h"

#include "mesh/p1_kernel.h"

void surf_tri_robin_bc_class::compute_contribution() { store(3, p1_face_area(coordinates)); }
