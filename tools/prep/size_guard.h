// A --size far below the model's extent asks Gmsh for more elements than
// memory can hold, and Gmsh then dies mid-way instead of reporting it. The
// element count is estimated from the bounding box before meshing so that
// such a size is refused up front.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace prep {

// Elements of size h filling the box: equilateral triangles over the area of
// the two largest extents (dim 2), regular tetrahedra over the volume (dim 3).
// An upper estimate for shapes that do not fill their box.
double estimated_elements(const std::array<double, 3>& extent, int dim, double h);

// A part meshed finer than the rest (--size-in): its bounding box, its size
// h, and the band around it over which the size grows back to the bulk's.
struct FineRegion {
    std::array<double, 3> extent;
    double h = 0;
};

// Elements of a model of box `extent` meshed at size `bulk`, with the fine
// regions: each at least one element of its h thick (a face, curve or point
// gets a layer of them), plus a band of width `band` around its surface in
// which the size grows linearly from h to `bulk`.
double estimated_elements(const std::array<double, 3>& extent, int dim, double bulk,
                          const std::vector<FineRegion>& regions, double band);

// Nodes of a Delaunay mesh with that many elements of order 1 or 2: its
// vertices (about 2 triangles, 5 tetrahedra per vertex), and at order 2 an
// edge node on each of its edges as well (estimated_edges).
double estimated_nodes(double elements, int dim, int order = 1);

// The elements each element of a mesh becomes when it is split `times`
// times (Gmsh's refine: a triangle into 4, a tetrahedron into 8).
double split_elements(int dim, int times);

// Edges of such a mesh: by Euler's formula about vertices + elements, as a
// triangle mesh has about 2 and a tetrahedral one about 2 faces an element
// (Gmsh's meshes of the examples: 1.5 a triangle, 1.22 to 1.25 a
// tetrahedron).
double estimated_edges(double elements, int dim);

// Bytes Gmsh and poisson-prep need per element while meshing (measured on
// tetrahedral meshes, with margin for the tables built afterwards).
constexpr double kBytesPerElement = 1000.0;

// And per edge node of a mesh of order 2, with the same margin: Gmsh's
// high-order nodes and the longer rows of the tables (measured on Gmsh's
// block with a hole: 253 bytes an element at order 1, 757 at order 2, the
// 1.2 edge nodes an element taking the difference).
constexpr double kBytesPerEdgeNode = 1500.0;

// What meshing takes per element at that order.
double bytes_per_element(int dim, int order);

// The uniform size whose elements of that order would fill `memory_bytes`
// over the box.
double smallest_size(const std::array<double, 3>& extent, int dim, double memory_bytes, int order = 1);

// The reason to refuse a mesh of that many elements of that order, or
// nullopt when it fits in `memory_bytes`; `what` says what asked for it.
std::optional<std::string> count_refusal(double elements, double memory_bytes, const std::string& what, int dim = 2,
                                         int order = 1);

// The reason to refuse meshing with size h, or nullopt when the estimated
// mesh fits in `memory_bytes`. `what` names where h comes from.
std::optional<std::string> size_refusal(const std::array<double, 3>& extent, int dim, double h, double memory_bytes,
                                        const std::string& what = "--size", int order = 1);

// Physical memory of this machine in bytes (0 when unknown).
double physical_memory_bytes();

}  // namespace prep
