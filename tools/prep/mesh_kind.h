// The solver's element kind of a mesh poisson-prep writes: linear or
// quadratic triangles (2D) and tetrahedra (3D). Its row gives the nodes per
// cell and per boundary facet and the names the summary uses.
#pragma once

#include "mesh/element_kind.h"

namespace prep {

// order 1 or 2, dim 2 or 3.
const element_kind& mesh_kind(int dim, int order);

}  // namespace prep
