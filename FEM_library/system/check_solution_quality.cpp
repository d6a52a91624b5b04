#include "system/check_solution_quality.h"

#include "system/solve_warning_text.h"

#include <cmath>

#include <limits>

namespace {

// ||K||_inf, the largest sum of magnitudes along a row.
double largest_row_sum(Eigen::SparseMatrix<double> const& K)
{
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(K.rows());
    for (Eigen::Index c = 0; c < K.outerSize(); ++c)
        for (Eigen::SparseMatrix<double>::InnerIterator entry(K, c); entry; ++entry)
            sums(entry.row()) += std::abs(entry.value());
    return K.rows() > 0 ? sums.maxCoeff() : 0.0;
}

}  // namespace

std::string check_solution_quality(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f,
                                   Eigen::MatrixXd const& x, solve_outcome const& outcome, int solver_choice)
{
    bool const finite = x.allFinite();
    double residual = std::numeric_limits<double>::quiet_NaN();  // a solution that is not finite
    bool within = false;
    if (finite) {
        // stableNorm scales as it sums: loads near 1e154 would overflow a
        // plain sum of squares and fail correct solutions.
        double const scale = f.stableNorm();
        double const r = (K * x - f).stableNorm();
        residual = r / (scale > 0.0 ? scale : 1.0);
        within = r <= accepted_residual_norm(default_residual_limit, scale, largest_row_sum(K), x.stableNorm());
    }
    bool const bad = !within || (outcome.direct && !outcome.status_success);
    if (!bad) return "";

    char const* status = !outcome.status_success                           ? "the solver reported failure"
                         : (!outcome.direct && !outcome.reached_tolerance) ? "the solver stopped at its iteration limit"
                                                                           : "the solver reported success";
    return solve_warning_text("solver " + std::to_string(solver_choice), residual, status);
}
