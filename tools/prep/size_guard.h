// A --size far below the model's extent asks Gmsh for more elements than
// memory can hold, and Gmsh then dies mid-way instead of reporting it. The
// element count is estimated from the bounding box before meshing so that
// such a size is refused up front.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace prep {

// Elements of size h filling the box: equilateral triangles over the area of
// the two largest extents (dim 2), regular tetrahedra over the volume (dim 3).
// An upper estimate for shapes that do not fill their box.
double estimated_elements(const std::array<double, 3>& extent, int dim, double h);

// Bytes Gmsh and poisson-prep need per element while meshing (measured on
// tetrahedral meshes, with margin for the tables built afterwards).
constexpr double kBytesPerElement = 1000.0;

// The reason to refuse meshing with size h, or nullopt when the estimated
// mesh fits in `memory_bytes`. `what` names where h comes from.
std::optional<std::string> size_refusal(const std::array<double, 3>& extent, int dim, double h, double memory_bytes,
                                        const std::string& what = "--size");

// Physical memory of this machine in bytes (0 when unknown).
double physical_memory_bytes();

}  // namespace prep
