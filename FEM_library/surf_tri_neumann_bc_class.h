// A triangular boundary face with a constant Neumann value. Its load is
// -value x area / 3 per node: negative, to match the sign that positively
// oriented tetrahedra give their element matrices.
#pragma once

#include "general_neumann_bc_class.h"

class surf_tri_neumann_bc_class : public general_neumann_bc_class {
public:
    void compute_contribution();
};
