// A boundary record whose terms overflow double (a value, h or h u_inf
// times the record's size beyond its range) leaves an infinite or undefined
// system: both programs refuse it in these words, the first such record of
// each boundary table in the registry's order.
#pragma once

#include "mesh/boundary_role.h"

#include <string>

// Whether the kernel's terms (record_terms) of a record of `role` with
// `values` and `nodes` nodes at `corner` (`dim` coordinates each) are finite.
bool terms_finite(double const* matrix, double const* load, int nodes);
template <class corner_type>
bool record_terms_finite(boundary_role const& role, double const* values, corner_type const& corner, int nodes, int dim)
{
    double matrix[36] = {}, load[6] = {};  // the largest piece: a 6-node face
    record_terms(role, values, corner, nodes, dim, matrix, load);
    return terms_finite(role.has_matrix ? matrix : nullptr, load, nodes);
}

// The reason for the record on 0-based row `row` of `file`; `terms` is its
// role's record_overflow.
std::string record_overflow_problem(char const* file, long long row, char const* terms);
