// The six-node quadratic triangle of 2D meshes (VTK cell type 22):
// vertices, then edge nodes in VTK's order; isoparametric (p2_kernel.h).
#pragma once

#include "mesh/general_element_class.h"

class element_tri_quad_class : public general_element_class {
public:
    element_tri_quad_class();
    ~element_tri_quad_class() override;

private:
    double values[6 * (2 + 1)];  // the connectivity, then the coordinates
};
