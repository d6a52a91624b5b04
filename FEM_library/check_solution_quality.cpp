/*
 * Judges a solution by its own residual and returns a one-line warning, or an empty string when
 * there is nothing to report.
 */
#include "check_solution_quality.h"

#include <cstdio>

std::string check_solution_quality(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f,
                                   Eigen::MatrixXd const& x, solve_outcome const& outcome, int solver_choice)
{
    constexpr double limit = 1e-8;
    bool const finite = x.allFinite();
    double residual = 0.0;
    if (finite) {
        double const scale = f.norm();
        // A zero right-hand side has no scale, so the absolute residual is used then instead of
        // dividing by 0.
        residual = (K * x - f).norm() / (scale > 0.0 ? scale : 1.0);
    }
    // Written as a negated comparison so that a NaN residual counts as bad too.
    bool bad = !finite || !(residual <= limit);
    // A direct solver's reported failure is flagged even when the residual is small; an iterative
    // one is judged by the residual alone.
    if (outcome.direct && !outcome.status_success) bad = true;
    if (!bad) return "";

    char line[400];
    char const* status = !outcome.status_success                           ? "the solver reported failure"
                         : (!outcome.direct && !outcome.reached_tolerance) ? "the solver stopped at its iteration limit"
                                                                           : "the solver reported success";
    if (finite)
        std::snprintf(line, sizeof line, "warning: solver %d gave a solution with relative residual %.3e (%s)",
                      solver_choice, residual, status);
    else
        std::snprintf(line, sizeof line, "warning: solver %d gave a solution that is not finite (%s)", solver_choice,
                      status);
    return line;
}
