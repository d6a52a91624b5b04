// Signed measure and reorientation of triangles and tetrahedra.
#include "cell_orientation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace prep {

// Takes the determinant of the edge vectors from node 0, whose sign lets orient_positive reorder a
// cell and whose size lets it reject a flat one.
double signed_measure(const std::vector<Point>& points, const std::vector<std::size_t>& cell, int dim)
{
    double e[3][3] = {};
    const Point& p0 = points[cell[0]];
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j) e[i][j] = points[cell[i + 1]][j] - p0[j];
    if (dim == 2) return e[0][0] * e[1][1] - e[0][1] * e[1][0];
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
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
    // Scaling by the longest edge keeps the test independent of units: a triangle with longest
    // edge 1000 needs more than 1e-6. The negated comparison also rejects NaN.
    if (!(std::abs(m) > 1e-12 * std::pow(longest, dim))) return false;
    // Exchanging two edge vectors flips the determinant's sign and keeps its size.
    if (m < 0) std::swap(cell[1], cell[2]);
    return true;
}

}  // namespace prep
