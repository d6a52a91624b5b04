#include "mesh/boundary_term_overflow.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool record_terms_finite(boundary_role const& role, double const* values, double const measure, int const nodes)
{
    if (role.terms == nullptr) return true;  // terms at a field: judged by the steps that make them
    auto const n = static_cast<std::size_t>(nodes);
    std::vector<double> matrix(role.has_matrix ? n * n : 0), load(n);
    role.terms(values, measure, nodes, role.has_matrix ? matrix.data() : nullptr, load.data());
    auto const finite = [](double v) { return std::isfinite(v); };
    return std::all_of(matrix.begin(), matrix.end(), finite) && std::all_of(load.begin(), load.end(), finite);
}

std::string record_overflow_problem(char const* file, long long const row, char const* terms)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": " + terms + " beyond the range of double";
}
