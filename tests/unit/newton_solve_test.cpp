// Newton's method for curve diffusivities: the curve's value and slope, the
// Jacobian against differences of the residual (a missing or misplaced dD/du
// term shows here before it shows as slow convergence), and the verdicts.
#include "input/conductivity_curves.h"
#include "system/newton_solve.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

conductivity_curve three_points() { return {{0.0, 1.0, 3.0}, {2.0, 4.0, 3.0}}; }

TEST(ConductivityCurve, InterpolatesBetweenPointsAndHoldsItsEndsBeyond)
{
    conductivity_curve const c = three_points();
    struct {
        double u, D, slope;
    } const cases[] = {{-5.0, 2.0, 0.0}, {0.0, 2.0, 2.0}, {0.5, 3.0, 2.0}, {1.0, 4.0, -0.5},
                       {2.0, 3.5, -0.5}, {3.0, 3.0, 0.0}, {9.0, 3.0, 0.0}};
    for (auto const& k : cases) {
        EXPECT_DOUBLE_EQ(c.value(k.u), k.D) << k.u;
        EXPECT_DOUBLE_EQ(c.slope(k.u), k.slope) << k.u;
    }
}

// A small mesh with every element on the curve, K_lin and f_lin zero and
// D_lin 0: the residual is the curve part alone.
struct curve_mesh {
    explicit curve_mesh(mesh m) : grid(std::move(m)), elements(computed_elements(grid, 1.0, 0.0))
    {
        auto const n = grid.coordinates.rows();
        K_lin.resize(n, n);
        f_lin = Eigen::VectorXd::Zero(n);
        D_lin.assign(elements.pointers.size(), 0.0);
        curves.curves = {three_points()};
        curves.element_curve.assign(elements.pointers.size(), 0);
        prescribed.assign(static_cast<std::size_t>(n), 0);
        prescribed[0] = 1;
    }
    newton_problem problem() const { return {grid.dim(), K_lin, f_lin, elements.pointers, D_lin, curves, prescribed}; }
    // A field whose element centroids stay inside single pieces of the curve.
    Eigen::VectorXd field() const
    {
        Eigen::VectorXd u(grid.coordinates.rows());
        for (Eigen::Index i = 0; i < u.size(); ++i)
            u(i) = 0.2 + 0.5 * grid.coordinates(i, 0) + 0.3 * grid.coordinates(i, 1) * grid.coordinates(i, 0);
        return u;
    }
    mesh grid;
    element_list elements;
    Eigen::SparseMatrix<double> K_lin;
    Eigen::VectorXd f_lin;
    std::vector<double> D_lin;
    conductivity_curves curves;
    std::vector<int> prescribed;
};

TEST(NewtonJacobian, MatchesCentralDifferencesOfTheResidualIn2DAnd3D)
{
    for (mesh const& m : {triangle_grid(3, 2), tetrahedron_grid(2)}) {
        curve_mesh const setup(m);
        newton_problem const problem = setup.problem();
        Eigen::VectorXd const u = setup.field();
        Eigen::MatrixXd const J = Eigen::MatrixXd(newton_jacobian(problem, u));
        double const h = 1e-6;
        for (Eigen::Index j = 1; j < u.size(); ++j) {
            Eigen::VectorXd up = u, down = u;
            up(j) += h;
            down(j) -= h;
            Eigen::VectorXd const column = (newton_residual(problem, up) - newton_residual(problem, down)) / (2 * h);
            for (Eigen::Index i = 1; i < u.size(); ++i) EXPECT_NEAR(J(i, j), column(i), 1e-7) << i << "," << j;
        }
        // The prescribed row is the identity's, and F is 0 there.
        EXPECT_EQ(J(0, 0), 1.0);
        EXPECT_EQ(J.row(0).cwiseAbs().sum(), 1.0);
        EXPECT_EQ(newton_residual(problem, u)(0), 0.0);
    }
}

TEST(NewtonSolve, ReportsTheLastNormsWhenTheStepsRunOut)
{
    curve_mesh const setup(triangle_grid(3, 2));
    newton_problem problem = setup.problem();
    problem.max_steps = 1;
    Eigen::VectorXd start = setup.field();
    // Node 0 is fixed at 0.2; with no other condition, the grid is pulled to it.
    newton_outcome const outcome = newton_solve(problem, start);
    EXPECT_EQ(outcome.steps, 1);
    EXPECT_NE(outcome.failure.find("no convergence in 1 Newton steps: |F| = "), std::string::npos) << outcome.failure;
    EXPECT_NE(outcome.failure.find("|F|/|F0| = "), std::string::npos);
    ASSERT_EQ(outcome.lines.size(), 2U);
    EXPECT_EQ(outcome.lines[0].rfind("Newton step 0: |F| = ", 0), 0U);

    problem.max_steps = 50;
    newton_outcome const converged = newton_solve(problem, start);
    EXPECT_EQ(converged.failure, "");
    EXPECT_LE(converged.steps, 8);
    for (Eigen::Index i = 0; i < converged.u.size(); ++i) EXPECT_NEAR(converged.u(i), 0.2, 1e-10);
}

}  // namespace
