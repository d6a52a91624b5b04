// Signed measure (the shared P1 kernel's determinant) and reorientation of
// triangles and tetrahedra.
#include "cell_orientation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mesh/p1_kernel.h"

namespace prep {

double signed_measure(const std::vector<Point>& points, const std::vector<std::size_t>& cell, int dim)
{
    const auto corner = [&](int i, int k) { return points[cell[static_cast<std::size_t>(i)]][k]; };
    // The kernel measures from the last corner: the same for a triangle, the
    // negative of the determinant from node 0 for a tetrahedron.
    const double det = p1_determinant(dim, corner);
    return dim == 2 ? det : -det;
}

bool orient_positive(const std::vector<Point>& points, std::vector<std::size_t>& cell, int dim)
{
    double m = signed_measure(points, cell, dim);
    double longest = 0.0;
    for (std::size_t a = 0; a < cell.size(); ++a)
        for (std::size_t b = a + 1; b < cell.size(); ++b) {
            double d2 = 0.0;
            for (int j = 0; j < dim; ++j) {
                double d = points[cell[a]][j] - points[cell[b]][j];
                d2 += d * d;
            }
            longest = std::max(longest, std::sqrt(d2));
        }
    if (!(std::abs(m) > 1e-12 * std::pow(longest, dim))) return false;
    if (m < 0) {
        std::swap(cell[1], cell[2]);
        // The edge nodes follow their edges: with vertices 1 and 2 swapped,
        // (0,1) and (2,0) trade places in a quadratic triangle, and in a
        // quadratic tetrahedron (0,1) with (2,0) and (1,3) with (2,3).
        if (dim == 2 && cell.size() == 6) std::swap(cell[3], cell[5]);
        if (dim == 3 && cell.size() == 10) {
            std::swap(cell[4], cell[6]);
            std::swap(cell[8], cell[9]);
        }
    }
    return true;
}

}  // namespace prep
