// The diffusivity contrast (positive diffusivities only) and when it draws
// the warning: strictly above the solver's limit, with LDLT advised only
// while the contrast is within LDLT's own limit.
#include "input/diffusivity_contrast.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

TEST(DiffusivityContrast, OverPositiveDiffusivitiesOnly)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct contrast_case {
        char const* name;
        Eigen::MatrixXd material;
        double contrast;
    };
    std::vector<contrast_case> const cases = {
        {"uniform", rows({{2}, {2}}), 1.0},
        {"largest over smallest", rows({{4}, {1e-3}, {2}}), 4e3},
        {"zero, negative and NaN left out", rows({{0}, {-1e9}, {nan}, {1e-2}, {1}}), 1e2},
        {"none positive", rows({{0}, {-1}}), 1.0},
        {"the ends of double's range", rows({{1e308}, {1e-300}}), std::numeric_limits<double>::infinity()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(diffusivity_range_of(c.material).contrast(), c.contrast);
    }
}

TEST(DiffusivityContrast, WarnsAboveTheLimitWithAdviceThatStillHolds)
{
    contrast_limits const limits{1e7, 1e9};
    struct warning_case {
        double contrast;
        char const* advice;  // "" for no warning
    };
    std::vector<warning_case> const cases = {
        {1e7, ""},
        {1.5e7, "use Cholesky LDLT (5)"},
        {1e9, "use Cholesky LDLT (5)"},
        {2e9, "no solver is accurate at this contrast, Cholesky LDLT (5) included"},
        {std::numeric_limits<double>::infinity(), "no solver is accurate"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.contrast);
        std::string const line = contrast_warning(c.contrast, limits, "BiCGSTAB (3)", "Cholesky LDLT (5)");
        EXPECT_EQ(line.empty(), *c.advice == '\0') << line;
        EXPECT_NE(line.find(c.advice), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // The console names the solver and falls back to solver 1 as the solve does.
    Eigen::MatrixXd const material = rows({{1}, {1e10}});
    EXPECT_NE(console_contrast_warning(material, 4).find("least-squares conjugate gradient (4)"), std::string::npos);
    EXPECT_NE(console_contrast_warning(material, 9).find("conjugate gradient (1)"), std::string::npos);
    EXPECT_EQ(console_contrast_warning(rows({{1}, {1e6}}), 4), "");
}
