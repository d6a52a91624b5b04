// A boundary edge of a triangle mesh with a convection condition.
#pragma once

#include "mesh/general_robin_bc_class.h"

class line_robin_bc_class : public general_robin_bc_class {
public:
    void compute_contribution();
};
