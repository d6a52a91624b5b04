// The worst element of a mesh by Gmsh's quality measure SICN (signed inverse
// condition number: 1 for the equilateral shape, towards 0 for flat ones),
// and how many elements are slivers. Slivers make the stiffness matrix
// badly conditioned and the solution inaccurate near them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "prep_tables.h"

namespace prep {

// Below this SICN an element counts as a sliver. Gmsh's optimiser leaves
// its tetrahedra well above it; a mesh with such elements deserves a look.
constexpr double kSliverQuality = 0.1;

struct QualityReport {
    std::size_t element = 0;  // row in connectivity.txt
    double quality = 0.0;
    Point centroid{};
    std::size_t slivers = 0;  // elements below kSliverQuality
};

// `quality` holds one value per row of tables.connectivity (orientation does
// not matter: the magnitude is used). nullopt when it holds no values.
std::optional<QualityReport> assess_quality(const InputTables& tables, const std::vector<double>& quality);

}  // namespace prep
