// The three-node linear triangle of 2D meshes (VTK cell type 5).
#pragma once

#include "mesh/general_element_class.h"

class element_tri_lin_class : public general_element_class {
public:
    element_tri_lin_class();
    ~element_tri_lin_class() override;

private:
    double values[3 * (2 + 1)];  // the connectivity, then the coordinates
};
