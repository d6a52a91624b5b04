// An edge (2D) or face (3D) of a mesh as one integer: its node ids sorted and
// packed, so that the same facet gets the same key whichever cell or group
// lists it, and a million facets sort as plain numbers.
#pragma once

#include <cstddef>
#include <vector>

namespace prep {

using FaceKey = unsigned __int128;  // three ids below 2^42 each

// Key of the `count` (2 or 3) node ids at `nodes`.
FaceKey face_key(const std::size_t* nodes, std::size_t count);

// Sorted keys of the facets that exactly one cell has: the mesh boundary.
// `cells` holds `per` node ids per cell (3: triangles, 4: tetrahedra).
std::vector<FaceKey> boundary_facets(const std::vector<std::size_t>& cells, std::size_t per);

}  // namespace prep
