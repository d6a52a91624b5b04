#include "mesh/boundary_term_overflow.h"

#include "mesh/p1_kernel.h"

#include <cmath>

bool neumann_terms_finite(double const value, double const measure, int const nodes)
{
    return std::isfinite(p1_boundary_share(value, measure, nodes));
}

bool convection_terms_finite(double const h, double const ambient, double const measure, int const nodes)
{
    return std::isfinite(p1_convection_entry(h, measure, nodes, true)) &&
           std::isfinite(p1_convection_entry(h, measure, nodes, false)) &&
           std::isfinite(p1_boundary_share(h * ambient, measure, nodes));
}

namespace {

std::string overflow_problem(char const* file, long long const row, char const* terms)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": " + terms + " beyond the range of double";
}

}  // namespace

std::string neumann_overflow_problem(char const* file, long long const row)
{
    return overflow_problem(file, row, "the load (value times size) is");
}

std::string convection_overflow_problem(char const* file, long long const row)
{
    return overflow_problem(file, row, "the convection terms (h or h times the ambient value, times size) are");
}
