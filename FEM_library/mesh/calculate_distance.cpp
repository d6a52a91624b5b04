#include "mesh/calculate_distance.h"

#include <cmath>

double calculate_distance(Eigen::MatrixXd const& points)
{
    double const dx = points(1, 0) - points(0, 0);
    double const dy = points(1, 1) - points(0, 1);
    return std::sqrt(dx * dx + dy * dy);
}
