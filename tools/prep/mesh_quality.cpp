// Worst element and sliver count.
#include "mesh_quality.h"

#include <cmath>

namespace prep {

std::optional<QualityReport> assess_quality(const InputTables& t, const std::vector<double>& quality)
{
    // Values that do not match the rows one to one cannot be assigned to elements, and an empty
    // list has no first value to start from.
    if (quality.empty() || quality.size() != t.connectivity.size()) return std::nullopt;
    QualityReport r;
    // Starts from element 0, matching the report's default index; the strict comparison below
    // keeps the first of equally bad elements.
    r.quality = std::abs(quality[0]);
    for (std::size_t e = 0; e < quality.size(); ++e) {
        const double q = std::abs(quality[e]);
        if (q < kSliverQuality) ++r.slivers;
        if (q < r.quality) {
            r.quality = q;
            r.element = e;
        }
    }
    // The centroid of the vertices, the first dim + 1 nodes.
    const auto& cell = t.connectivity[r.element];
    const std::size_t vertices = static_cast<std::size_t>(t.dim) + 1;
    for (std::size_t k = 0; k < vertices; ++k)
        for (int j = 0; j < 3; ++j) r.centroid[j] += t.coordinates[cell[k]][j] / static_cast<double>(vertices);
    return r;
}

}  // namespace prep
