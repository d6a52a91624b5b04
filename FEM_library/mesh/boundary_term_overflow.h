// A boundary record whose terms overflow double (a value, h or h u_inf
// times the record's size beyond its range) leaves an infinite or undefined
// system: both programs refuse it in these words, the first such record of
// each table, Neumann records before convection records.
#pragma once

#include <string>

// Whether the kernel's terms of a record of `nodes` corners and `measure`
// are finite: a Neumann record's load, a convection record's matrix and load.
bool neumann_terms_finite(double value, double measure, int nodes);
bool convection_terms_finite(double h, double ambient, double measure, int nodes);

// The reason for the record on 0-based row `row` of `file`.
std::string neumann_overflow_problem(char const* file, long long row);
std::string convection_overflow_problem(char const* file, long long row);
