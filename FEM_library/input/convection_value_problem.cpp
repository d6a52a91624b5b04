/*
 * Walks the given rows in order and returns at the first bad value, so one call reports one
 * problem and the row's film coefficient is judged before its ambient value.
 */
#include "input/convection_value_problem.h"

#include "io/exact_text.h"

#include <cmath>

std::string convection_value_problem(Eigen::MatrixXd const& table, char const* file, long long const first,
                                     long long const rows, int const node_columns)
{
    for (long long r = first; r < first + rows; ++r) {
        double const h = table(r, node_columns), ambient = table(r, node_columns + 1);
        std::string const at = std::string(file) + " line " + std::to_string(r + 1) + ": ";
        // Tested before the sign because NaN < 0.0 is false, so a NaN h would pass the next test.
        if (!std::isfinite(h)) return at + "film coefficient h " + exact_text(h) + " is not a finite number";
        if (h < 0.0) return at + "film coefficient h " + exact_text(h) + " is negative";
        if (!std::isfinite(ambient)) return at + "ambient value " + exact_text(ambient) + " is not a finite number";
    }
    return "";
}
