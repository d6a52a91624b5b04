#include "mesh/line_neumann_bc_class.h"

#include "mesh/p1_kernel.h"

void line_neumann_bc_class::compute_contribution()
{
    nodal_contribution = static_cast<double>(determinant_sign) * p1_neumann_load(value, p1_edge_length(coordinates), 2);
}
