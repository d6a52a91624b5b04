// The four-node linear tetrahedron of 3D meshes (VTK cell type 10).
#pragma once

#include "mesh/general_element_class.h"

class element_tet_lin_class : public general_element_class {
public:
    element_tet_lin_class();
    ~element_tet_lin_class() override;

private:
    double values[4 * (3 + 1)];  // the connectivity, then the coordinates
};
