/*
 * Spreads a triangular face's constant Neumann value equally over its nodes, as one 1x3 row.
 */
#include "surf_tri_neumann_bc_class.h"

#include "calculate_area_of_triangle.h"

void surf_tri_neumann_bc_class::compute_contribution()
{
    double const negative_area = calculate_area_of_triangle(coordinates);
    nodal_contribution.resize(1, 3);
    nodal_contribution.setConstant(orientation * ((value * negative_area) / 3.0));
}
