/*
 * Checks a record's kernel terms for infinity and NaN and words the refusal.
 */
#include "mesh/boundary_term_overflow.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool terms_finite(double const* matrix, double const* load, int const nodes)
{
    // Widened before n * n is used as a pointer offset.
    auto const n = static_cast<std::ptrdiff_t>(nodes);
    auto const finite = [](double v) { return std::isfinite(v); };
    // A null matrix means that the role has none, and the load alone decides.
    return (matrix == nullptr || std::all_of(matrix, matrix + n * n, finite)) && std::all_of(load, load + n, finite);
}

std::string record_overflow_problem(char const* file, long long const row, char const* terms)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": " + terms + " beyond the range of double";
}
