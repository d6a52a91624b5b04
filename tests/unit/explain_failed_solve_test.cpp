// The cause named for an untrustworthy solve: LLT advice exactly when the
// mesh's orientation makes the system negative definite, in 2D and 3D, and
// slivers judged against a mean |det J| that does not overflow.
#include "system/explain_failed_solve.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

input_tables tables_of(mesh const& m)
{
    input_tables t;
    auto const elements = static_cast<double>(m.connectivity.rows());
    t.general = rows(
        {{m.dim() == 2 ? 5.0 : 10.0}, {static_cast<double>(m.coordinates.rows())}, {elements}, {1}, {0}, {0}, {0}});
    t.coordinates = m.coordinates;
    t.connectivity = m.connectivity;
    t.dirichlet_bc = rows({{0, 0}});
    t.material = Eigen::MatrixXd::Ones(m.connectivity.rows(), 1);
    t.source = Eigen::MatrixXd::Zero(m.connectivity.rows(), 1);
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows({{0}});
    return t;
}

bool blames_orientation(std::string const& cause) { return cause.find("Cholesky LLT (6) needs") != std::string::npos; }
bool blames_sliver(std::string const& cause) { return cause.find("sliver") != std::string::npos; }

}  // namespace

TEST(ExplainFailedSolve, LltAdviceFollowsTheSignOfTheElementMatrices)
{
    struct orientation_case {
        char const* name;
        mesh m;
        bool negative;
    };
    std::vector<orientation_case> const cases = {
        {"2D counter-clockwise", triangle_grid(2, 2), false},
        {"2D clockwise", reversed_orientation(triangle_grid(2, 2)), true},
        {"3D positive triple product (the usual)", tetrahedron_grid(1), true},
        {"3D negative triple product", reversed_orientation(tetrahedron_grid(1)), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The premise: the element matrices (hence the system) have this sign.
        element_list const elements = computed_elements(c.m, 1.0, 0.0);
        EXPECT_EQ(elements.owned[0]->get_local_K()(0, 0) < 0.0, c.negative);
        std::string const llt = likely_cause_of_failed_solve(tables_of(c.m), 2, 6);
        EXPECT_EQ(blames_orientation(llt), c.negative) << llt;
        // Another solver's failure is never put down to the orientation.
        EXPECT_FALSE(blames_orientation(likely_cause_of_failed_solve(tables_of(c.m), 2, 5)));
    }
}

TEST(ExplainFailedSolve, SliversAreJudgedWithoutOverflow)
{
    mesh flat{rows({{0, 0}, {1, 0}, {1, 1e-9}, {0, 1}}), rows({{0, 1, 2}, {0, 2, 3}})};
    // Scaled so that each |det J| is near 2e307 (2D) or 1e308 (3D): their
    // sum overflows although every element is well shaped.
    mesh huge_square = triangle_grid(2, 2);
    huge_square.coordinates *= 1e154;
    mesh huge_cube = tetrahedron_grid(1);
    huge_cube.coordinates *= 4.6e102;
    struct sliver_case {
        char const* name;
        mesh m;
        bool sliver;
    };
    std::vector<sliver_case> const cases = {
        {"a flat triangle", flat, true},
        {"a regular square at 1e154", huge_square, false},
        {"a regular cube at 4.6e102", huge_cube, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const cause = likely_cause_of_failed_solve(tables_of(c.m), 2, 5);
        EXPECT_EQ(blames_sliver(cause), c.sliver) << cause;
        if (c.sliver) {
            EXPECT_NE(cause.find("element 0 (connectivity.txt line 1)"), std::string::npos) << cause;
        }
    }
}
