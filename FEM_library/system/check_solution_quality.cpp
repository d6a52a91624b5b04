#include "system/check_solution_quality.h"

#include "system/solve_warning_text.h"

#include <limits>

std::string check_solution_quality(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f,
                                   Eigen::MatrixXd const& x, solve_outcome const& outcome, int solver_choice)
{
    bool const finite = x.allFinite();
    double residual = std::numeric_limits<double>::quiet_NaN();  // a solution that is not finite
    if (finite) {
        // stableNorm scales as it sums: loads near 1e154 would overflow a
        // plain sum of squares and fail correct solutions.
        double const scale = f.stableNorm();
        Eigen::MatrixXd const r = K * x - f;
        residual = r.stableNorm() / (scale > 0.0 ? scale : 1.0);
    }
    bool const bad = !residual_within(residual, default_residual_limit) || (outcome.direct && !outcome.status_success);
    if (!bad) return "";

    char const* status = !outcome.status_success                           ? "the solver reported failure"
                         : (!outcome.direct && !outcome.reached_tolerance) ? "the solver stopped at its iteration limit"
                                                                           : "the solver reported success";
    return solve_warning_text("solver " + std::to_string(solver_choice), residual, status);
}
