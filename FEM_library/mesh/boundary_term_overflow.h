// A boundary record whose terms overflow double (a value, h or h u_inf
// times the record's size beyond its range) leaves an infinite or undefined
// system: both programs refuse it in these words, the first such record of
// each boundary table in the registry's order.
#pragma once

#include "mesh/boundary_role.h"

#include <string>

// Whether the kernel's terms of a record of `role` with `values`, `measure`
// and `nodes` nodes are finite.
bool record_terms_finite(boundary_role const& role, double const* values, double measure, int nodes);

// The reason for the record on 0-based row `row` of `file`; `terms` is its
// role's record_overflow.
std::string record_overflow_problem(char const* file, long long row, char const* terms);
