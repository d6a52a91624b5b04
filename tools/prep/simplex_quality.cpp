#include "simplex_quality.h"

#include <cmath>

namespace prep {

std::vector<double> simplex_quality(const MeshData& mesh)
{
    const int d = mesh.dim;
    const std::size_t per = static_cast<std::size_t>(d) + 1;
    // Inverse of the equilateral simplex's edge matrix (columns: its
    // vertices 1..d from vertex 0), upper triangular.
    const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
    const double w2[2][2] = {{1, -1 / s3}, {0, 2 / s3}};
    const double w3[3][3] = {{1, -1 / s3, -1 / s6}, {0, 2 / s3, -1 / s6}, {0, 0, 3 / s6}};
    std::vector<double> quality(mesh.cell_count());
    for (std::size_t c = 0; c < quality.size(); ++c) {
        const std::size_t* n = &mesh.cells[c * per];
        const Point& p0 = mesh.points[n[0]];
        double e[3][3] = {};  // e[i][k]: coordinate i of edge k
        for (int k = 0; k < d; ++k)
            for (int i = 0; i < d; ++i) e[i][k] = mesh.points[n[k + 1]][i] - p0[i];
        double s[3][3] = {};  // S = E W^-1
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j)
                for (int k = 0; k < d; ++k) s[i][j] += e[i][k] * (d == 2 ? w2[k][j] : w3[k][j]);
        double det = 0, frobenius = 0;
        if (d == 2) {
            det = s[0][0] * s[1][1] - s[0][1] * s[1][0];
        } else {
            det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                  s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) + s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
        }
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j) frobenius += s[i][j] * s[i][j];
        quality[c] = frobenius > 0 ? d * std::pow(std::abs(det), 2.0 / d) / frobenius : 0.0;
    }
    return quality;
}

}  // namespace prep
