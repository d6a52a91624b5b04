/*
 * Gives store the length of a two-node edge, so coordinates must be set first.
 */
#include "mesh/line_robin_bc_class.h"

#include "mesh/p1_kernel.h"

void line_robin_bc_class::compute_contribution() { store(2, p1_edge_length(coordinates)); }
