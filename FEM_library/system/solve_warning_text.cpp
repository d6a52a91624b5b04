#include "system/solve_warning_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

bool residual_within(double const residual, double const limit) { return residual <= limit; }

namespace {

// Rounding a backward-stable solve leaves, in units of epsilon ||K||_inf
// ||x||_2: measured 0.2 to 0.8 for all six console solvers on a weak film
// alone (2D and 3D); the margin is for larger meshes.
constexpr double rounding_units = 32.0;

}  // namespace

double accepted_residual_norm(double const limit, double const f_norm, double const K_norm, double const x_norm)
{
    double const rounding = rounding_units * std::numeric_limits<double>::epsilon() * K_norm * x_norm;
    return std::max(limit * f_norm, std::isfinite(rounding) ? rounding : 0.0);
}

std::string solve_warning_text(std::string const& solver, double const residual, std::string const& status)
{
    if (!std::isfinite(residual)) return "warning: " + solver + " gave a solution that is not finite (" + status + ")";
    char value[32];
    std::snprintf(value, sizeof value, "%.3e", residual);
    return "warning: " + solver + " gave a solution with relative residual " + value + " (" + status + ")";
}
