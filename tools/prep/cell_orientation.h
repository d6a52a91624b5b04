// Orientation of simplex cells. The solver expects counter-clockwise triangles
// and tetrahedra with a positive triple product, the same rule in both
// dimensions: the determinant of the edge vectors from node 0 is positive.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh_data.h"

namespace prep {

// det[p1 - p0, ..., p_dim - p0] over the first `dim` coordinates: twice the
// signed area (dim 2) or six times the signed volume (dim 3).
double signed_measure(const std::vector<Point>& points, const std::vector<std::size_t>& cell, int dim);

// Swaps nodes 1 and 2 when the cell is negatively oriented, so the result is
// positive; a quadratic cell (6 or 10 nodes, VTK's order) is oriented by its
// vertices and its edge nodes move with their edges. Returns false for a degenerate cell (measure negligible against
// its size), which no node order can fix.
bool orient_positive(const std::vector<Point>& points, std::vector<std::size_t>& cell, int dim);

}  // namespace prep
