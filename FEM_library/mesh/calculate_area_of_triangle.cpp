#include "mesh/calculate_area_of_triangle.h"

#include <cmath>

double calculate_area_of_triangle(Eigen::MatrixXd const& points)
{
    double const ux = points(1, 0) - points(0, 0), uy = points(1, 1) - points(0, 1), uz = points(1, 2) - points(0, 2);
    double const vx = points(2, 0) - points(1, 0), vy = points(2, 1) - points(1, 1), vz = points(2, 2) - points(1, 2);
    double const wx = uy * vz - uz * vy;
    double const wy = uz * vx - ux * vz;
    double const wz = ux * vy - uy * vx;
    double const s = (wx * wx + wy * wy) + wz * wz;
    return -(0.5 * std::sqrt(s));
}
