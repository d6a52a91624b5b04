// The verdict on a solution, shared by the console program and the MPI
// tool: the relative residual ||K x - f|| / ||f|| a trustworthy solution
// stays within, and the one warning line for one that does not.
#pragma once

#include <string>

constexpr double default_residual_limit = 1e-8;

// Whether `residual` is finite and at most `limit` (NaN is not).
bool residual_within(double residual, double limit);

// "warning: SOLVER gave a solution with relative residual R (STATUS)", or
// "... that is not finite (STATUS)" when `residual` is not finite. One
// line, no line feed; the caller may add the likely cause.
std::string solve_warning_text(std::string const& solver, double residual, std::string const& status);
