/*
 * Splits an edge's flux, value times length with the orientation's sign, equally between its two
 * nodes.
 */
#include "line_neumann_bc_class.h"

#include "calculate_distance.h"

void line_neumann_bc_class::compute_contribution()
{
    double const length = calculate_distance(coordinates);
    nodal_contribution.resize(1, 2);
    nodal_contribution.setConstant(orientation * ((value * length) * 0.5));
}
