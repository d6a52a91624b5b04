// When a solve is reported on standard error: a solution that is not
// finite, a residual above 1e-8, or a direct solver's failed status.
#include "system/check_solution_quality.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Eigen::SparseMatrix<double> diagonal_two()
{
    Eigen::SparseMatrix<double> K(2, 2);
    K.insert(0, 0) = 2;
    K.insert(1, 1) = 4;
    K.makeCompressed();
    return K;
}

}  // namespace

TEST(SolutionQuality, WarnsOnlyForUntrustworthySolutions)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct quality_case {
        char const* name;
        Eigen::MatrixXd f, x;
        solve_outcome outcome;
        bool warned;
    };
    // K = diag(2, 4), f = (6, 8) with norm 10, solved by x = (3, 2); an error d
    // in x(1) leaves the relative residual 0.4 d.
    std::vector<quality_case> const cases = {
        {"direct, exact", rows({{6}, {8}}), rows({{3}, {2}}), {true, true, true}, false},
        {"iterative at its limit but accurate",
         rows({{6}, {8}}),
         rows({{3}, {2 + 1e-12}}),
         {false, true, false},
         false},
        {"residual just under 1e-8", rows({{6}, {8}}), rows({{3}, {2 + 2.4e-8}}), {false, true, true}, false},
        {"residual above 1e-8", rows({{6}, {8}}), rows({{3}, {2 + 2.6e-8}}), {false, true, true}, true},
        {"direct reported failure", rows({{6}, {8}}), rows({{3}, {2}}), {true, false, true}, true},
        {"not finite", rows({{6}, {8}}), rows({{nan}, {2}}), {false, true, true}, true},
        {"infinite",
         rows({{6}, {8}}),
         rows({{3}, {std::numeric_limits<double>::infinity()}}),
         {true, true, true},
         true},
        {"zero right-hand side solved by zero", rows({{0}, {0}}), rows({{0}, {0}}), {true, true, true}, false},
        {"zero right-hand side, wrong solution", rows({{0}, {0}}), rows({{1}, {0}}), {true, true, true}, true},
        // Squares of these loads overflow double: a plain norm reads inf / inf.
        {"loads near 1e154, exact", rows({{6e154}, {8e154}}), rows({{3e154}, {2e154}}), {true, true, true}, false},
        {"loads near 1e154, residual above 1e-8",
         rows({{6e154}, {8e154}}),
         rows({{3e154}, {2e154 * (1 + 1e-7)}}),
         {true, true, true},
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const warning = check_solution_quality(diagonal_two(), c.f, c.x, c.outcome, 5);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    }
}

TEST(SolutionQuality, WarningStatesTheResidual)
{
    // An error of 1e-6 leaves the relative residual 4e-7.
    std::string const warning =
        check_solution_quality(diagonal_two(), rows({{6}, {8}}), rows({{3}, {2 + 1e-6}}), {false, true, false}, 3);
    EXPECT_NE(warning.find("4.000e-07"), std::string::npos) << warning;
}
