#include "input/convection_value_problem.h"

#include "io/exact_text.h"

#include <cmath>

std::string convection_row_problem(char const* file, long long const row, double const h, double const ambient)
{
    std::string const at = std::string(file) + " line " + std::to_string(row + 1) + ": ";
    if (!std::isfinite(h)) return at + "film coefficient h " + exact_text(h) + " is not a finite number";
    if (h < 0.0) return at + "film coefficient h " + exact_text(h) + " is negative";
    if (!std::isfinite(ambient)) return at + "ambient value " + exact_text(ambient) + " is not a finite number";
    return "";
}

std::string convection_value_problem(Eigen::MatrixXd const& table, char const* file, long long const first,
                                     long long const rows, int const node_columns)
{
    for (long long r = first; r < first + rows; ++r) {
        std::string problem = convection_row_problem(file, r, table(r, node_columns), table(r, node_columns + 1));
        if (!problem.empty()) return problem;
    }
    return "";
}
