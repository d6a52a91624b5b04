// The ten-node quadratic tetrahedron of 3D meshes (VTK cell type 24):
// vertices, then edge nodes in VTK's order; isoparametric (p2_kernel.h).
#pragma once

#include "mesh/general_element_class.h"

class element_tet_quad_class : public general_element_class {
public:
    element_tet_quad_class();
    ~element_tet_quad_class() override;

private:
    double values[10 * (3 + 1)];  // the connectivity, then the coordinates
};
