#include "mesh/line_neumann_bc_class.h"

#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

// Two nodes: the straight edge; three: the quadratic edge (ends, then middle).
void line_neumann_bc_class::compute_contribution()
{
    auto const sign = static_cast<double>(determinant_sign);
    if (nodes.cols() == 3)
        nodal_contribution = sign * p2_neumann_load(value, p2_facet_integrals(coordinates));
    else
        nodal_contribution = sign * p1_neumann_load(value, p1_edge_length(coordinates), 2);
}
