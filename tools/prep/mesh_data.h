// Plain description of a meshed model as poisson-prep sees it: every node the
// model holds, the cells of the model's dimension with the domain groups they
// belong to, and the named lower-dimensional groups. Filled by the Gmsh reader,
// turned into input tables by build_tables; no Gmsh types appear here so that
// the table logic can be tested on hand-made meshes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace prep {

using Point = std::array<double, 3>;

// A physical group of the model. Node indices refer to MeshData::points.
struct Group {
    std::string name;
    int dim = 0;
    // Every node carried by the group's elements (Dirichlet uses these).
    std::vector<std::size_t> nodes;
    // The group's elements of dimension dim, as node index lists (Neumann uses
    // these when dim is one below the model's dimension).
    std::vector<std::vector<std::size_t>> facets;
};

struct MeshData {
    int dim = 0;                                  // 2 or 3
    std::vector<Point> points;                    // all nodes, stray ones included
    std::vector<std::vector<std::size_t>> cells;  // dim + 1 node indices each
    // For each cell, the indices into `groups` of the domain groups holding it.
    std::vector<std::vector<std::size_t>> cell_groups;
    std::vector<Group> groups;
};

}  // namespace prep
