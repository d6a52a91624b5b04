// A boundary edge with a constant Neumann value: half of value x length to
// each of its two nodes, times the determinant sign (negated on a clockwise
// mesh).
#pragma once

#include "mesh/general_neumann_bc_class.h"

class line_neumann_bc_class : public general_neumann_bc_class {
public:
    void compute_contribution();
};
