// After a solve: is the solution trustworthy? The solvers' own reports (an
// iteration count and an error estimate, fixed at 1 and 0 for the direct
// ones) do not say, so this measures the relative residual itself.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <string>

struct solve_outcome {
    bool direct;             // a factorisation rather than an iteration
    bool status_success;     // the solver's own status
    bool reached_tolerance;  // iterative: stopped by its tolerance, not its iteration limit
};

// Returns "" when the solution is finite and K x = f holds to 1e-8 relative,
// else one line saying what is wrong; the caller adds the likely cause.
std::string check_solution_quality(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f,
                                   Eigen::MatrixXd const& x, solve_outcome const& outcome, int solver_choice);
