#include "system/solve_warning_text.h"

#include <cmath>
#include <cstdio>

bool residual_within(double const residual, double const limit) { return residual <= limit; }

std::string solve_warning_text(std::string const& solver, double const residual, std::string const& status)
{
    if (!std::isfinite(residual)) return "warning: " + solver + " gave a solution that is not finite (" + status + ")";
    char value[32];
    std::snprintf(value, sizeof value, "%.3e", residual);
    return "warning: " + solver + " gave a solution with relative residual " + value + " (" + status + ")";
}
