// Writes a double as the general floating-point conversion with precision 6
// writes it ("%g": 0.5, 2, 1e-05, 1.23457e+06, -0, nan), without a stream or
// a printf call per value: result files hold millions of numbers.
#pragma once

#include <cstddef>

constexpr std::size_t format_general_capacity = 32;

// Writes into `out` (at least format_general_capacity bytes, not terminated)
// and returns the number of characters written.
std::size_t format_general(double value, char* out);
