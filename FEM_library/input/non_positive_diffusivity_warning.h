// The warning about elements whose diffusivity is zero or negative, worded
// once for the console program, which scans material.txt whole, and the MPI
// tool, which reduces the first such row and the count over its ranks.
#pragma once

#include <cstddef>
#include <string>

// `first`: the 0-based row of material.txt of the first such element, with
// its diffusivity `value`; `count`: how many there are. "" when count is 0.
std::string non_positive_diffusivity_warning(long long first, double value, std::size_t count);

// Whether a diffusivity draws the warning (NaN does).
inline bool non_positive_diffusivity(double value) { return !(value > 0.0); }
