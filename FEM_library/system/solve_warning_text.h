// The verdict on a solution, shared by the console program and the MPI
// tool: the residual ||K x - f|| a trustworthy solution stays within, and
// the one warning line for one that does not.
#pragma once

#include <string>

constexpr double default_residual_limit = 1e-8;

// Whether `residual` is finite and at most `limit` (NaN is not).
bool residual_within(double residual, double limit);

// The largest ||K x - f|| (2-norm) accepted: `limit` times ||f||, or what
// rounding alone leaves in any solve, a small multiple of the machine
// epsilon times ||K||_inf ||x||, when that is more. The second is larger
// only where f is tiny beside the terms of K x, as where a weak convection
// film alone anchors the field (h |e| / D near 1e-7): such a solve cannot
// get below it, and its answer is still right to about that share of u.
double accepted_residual_norm(double limit, double f_norm, double K_norm, double x_norm);

// "warning: SOLVER gave a solution with relative residual R (STATUS)", or
// "... that is not finite (STATUS)" when `residual` is not finite. One
// line, no line feed; the caller may add the likely cause.
std::string solve_warning_text(std::string const& solver, double residual, std::string const& status);
