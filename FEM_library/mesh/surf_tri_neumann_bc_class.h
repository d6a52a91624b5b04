// A triangular boundary face with a constant Neumann value. Its load is
// -value x area / 3 per node on a mesh of the usual orientation: negative, to
// match the sign those tetrahedra give their element matrices; positive on a
// reversed mesh, whose element matrices change sign.
#pragma once

#include "mesh/general_neumann_bc_class.h"

class surf_tri_neumann_bc_class : public general_neumann_bc_class {
public:
    surf_tri_neumann_bc_class();
    void compute_contribution();
};
