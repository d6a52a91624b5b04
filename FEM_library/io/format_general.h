// Writes a double as the general floating-point conversion with precision 6
// writes it ("%g": 0.5, 2, 1e-05, 1.23457e+06, -0, nan), without a stream or
// a printf call per value: result files hold millions of numbers.
#pragma once

#include <cstddef>

constexpr std::size_t format_general_capacity = 32;

// Writes into `out` (at least format_general_capacity bytes, not terminated)
// and returns the number of characters written.
std::size_t format_general(double value, char* out);

// The double a reader gets back from format_general's text of `value`
// (as std::from_chars of it), mostly without writing and reading the text:
// six digits and a power of ten that are both exact doubles give it in one
// correctly rounded multiplication or division.
double format_general_value(double value);
