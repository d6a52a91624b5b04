// A triangular boundary face of a tetrahedron mesh with a convection
// condition.
#pragma once

#include "mesh/general_robin_bc_class.h"

class surf_tri_robin_bc_class : public general_robin_bc_class {
public:
    void compute_contribution();
};
