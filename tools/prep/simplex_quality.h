// Gmsh's quality measure SICN of linear triangles and tetrahedra, computed
// here on the flat cell list: for a linear simplex it is the mean ratio
// d |det S|^(2/d) / |S|_F^2 of the map S from the equilateral simplex of
// unit edges to the element (1 for the equilateral shape, towards 0 for
// flat ones). Gmsh's plugin takes seconds at 1e6 elements; this takes
// milliseconds and gives the same values (to rounding). The determinant is
// the shared P1 kernel's. Quadratic cells are measured by their vertices:
// the straight cell's shape (prep refuses cells their edge nodes fold).
#pragma once

#include <vector>

#include "mesh_data.h"

namespace prep {

// One value per cell of `mesh`, in [0, 1]; 0 for a degenerate cell.
std::vector<double> simplex_quality(const MeshData& mesh);

}  // namespace prep
