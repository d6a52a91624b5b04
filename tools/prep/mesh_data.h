// Plain description of a meshed model as poisson-prep sees it: every node the
// model holds, the cells of the model's dimension with the domain groups they
// belong to, and the named lower-dimensional groups. Filled by the Gmsh reader,
// turned into input tables by build_tables; no Gmsh types appear here so that
// the table logic can be tested on hand-made meshes. Cells and facets are flat
// arrays of node indices (one allocation for a million cells, not a million).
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
    // Every node carried by the group's elements (Dirichlet uses these); the
    // reader leaves it empty for groups of the model's dimension.
    std::vector<std::size_t> nodes;
    // The group's elements of dimension dim, one after another, dim + 1 node
    // indices each (order 1) or, for quadratic meshes, the vertices and then
    // the edge nodes in VTK's order (3 per edge, 6 per face); boundary
    // records use these when dim is one below the model's.
    std::vector<std::size_t> facets;
};

struct MeshData {
    int dim = 0;                // 2 or 3
    int order = 1;              // 1: linear simplices, 2: quadratic (edge nodes, maybe curved)
    std::vector<Point> points;  // all nodes, stray ones included
    // The nodes of each cell, one cell after another, in VTK's order: the
    // dim + 1 vertices, then (order 2) the edge nodes (mesh_kind.h).
    std::vector<std::size_t> cells;
    // Cells come in blocks (Gmsh's entities) that share their domain groups:
    // cell c lies in the groups block_groups[cell_block[c]] (indices into `groups`).
    std::vector<std::size_t> cell_block;
    std::vector<std::vector<std::size_t>> block_groups;
    std::vector<Group> groups;

    std::size_t cell_count() const { return cell_block.size(); }
};

}  // namespace prep
