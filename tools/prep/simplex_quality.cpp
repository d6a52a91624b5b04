#include "simplex_quality.h"

#include <cmath>

#include "mesh/p1_kernel.h"

namespace prep {

namespace {

// The quality of one cell from its edge vectors e[i][k] (coordinate i of the
// edge from node 0 to node k + 1) and the magnitude of their determinant.
double mean_ratio(const double (&e)[3][3], double det_e, int d)
{
    // Inverse W^-1 of the equilateral simplex's edge matrix (columns: its
    // vertices 1..d from vertex 0), upper triangular; det S = det E det W^-1.
    const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
    const double w2[2][2] = {{1, -1 / s3}, {0, 2 / s3}};
    const double w3[3][3] = {{1, -1 / s3, -1 / s6}, {0, 2 / s3, -1 / s6}, {0, 0, 3 / s6}};
    const double det_w_inverse = d == 2 ? 2 / s3 : std::sqrt(2.0);
    double frobenius = 0;  // of S = E W^-1
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) {
            double s = 0;
            for (int k = 0; k < d; ++k) s += e[i][k] * (d == 2 ? w2[k][j] : w3[k][j]);
            frobenius += s * s;
        }
    return frobenius > 0 ? d * std::pow(det_e * det_w_inverse, 2.0 / d) / frobenius : 0.0;
}

}  // namespace

std::vector<double> simplex_quality(const MeshData& mesh)
{
    const int d = mesh.dim;
    // A quadratic cell is measured by its vertices, the first nodes.
    const std::size_t per =
        mesh.order == 2 ? static_cast<std::size_t>((d + 1) * (d + 2) / 2) : static_cast<std::size_t>(d + 1);
    std::vector<double> quality(mesh.cell_count());
    for (std::size_t c = 0; c < quality.size(); ++c) {
        const std::size_t* n = &mesh.cells[c * per];
        const auto corner = [&](int i, int k) { return mesh.points[n[i]][k]; };
        const Point& p0 = mesh.points[n[0]];
        double e[3][3] = {};
        for (int k = 0; k < d; ++k)
            for (int i = 0; i < d; ++i) e[i][k] = mesh.points[n[k + 1]][i] - p0[i];
        quality[c] = mean_ratio(e, std::abs(p1_determinant(d, corner)), d);
    }
    return quality;
}

}  // namespace prep
