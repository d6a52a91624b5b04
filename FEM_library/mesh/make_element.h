// A new element of the kind a mesh of `dim` dimensions is made of: a linear
// triangle in 2D, a linear tetrahedron in 3D.
#pragma once

#include "mesh/general_element_class.h"

#include <memory>

std::unique_ptr<general_element_class> make_element(int dim);
