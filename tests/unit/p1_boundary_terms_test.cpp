// The shared P1 boundary kernel: measures, Neumann shares, and the
// convection matrix and load checked against exact integrals.
#include "mesh/p1_boundary_terms.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BoundaryMeasure, EdgeInPlaneAndFaceAreaNeverNegative)
{
    EXPECT_EQ(p1_edge_length(rows({{1, 2}, {4, 6}})), 5.0);
    EXPECT_EQ(p1_edge_length(rows({{4, 6}, {1, 2}})), 5.0);
    // Both corner orders of the same face give the same positive area.
    EXPECT_EQ(p1_triangle_area(rows({{0, 0, 0}, {0, 3, 0}, {0, 0, 4}})), 6.0);
    EXPECT_EQ(p1_triangle_area(rows({{0, 0, 0}, {0, 0, 4}, {0, 3, 0}})), 6.0);
    EXPECT_EQ(p1_triangle_area(rows({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})), 0.0);
}

TEST(BoundaryLoad, ValueTimesMeasureSharedEqually)
{
    EXPECT_EQ(Eigen::MatrixXd(p1_neumann_load(2.0, 5.0, 2)), rows({{5, 5}}));
    // Divided by three, not multiplied by a third (-5/3 rounds differently).
    EXPECT_EQ(p1_neumann_load(-10.0, 0.5, 3)(0), -1.6666666666666667);
    EXPECT_EQ(Eigen::MatrixXd(p1_convection_load(4.0, 0.5, 3.0, 3)), rows({{2, 2, 2}}));
}

// u^T M u must be h times the exact integral of u^2 for the linear u with
// the given nodal values, and M 1 the load of u_inf = 1 (a body at ambient
// value exchanges nothing).
TEST(ConvectionMatrix, IsTheExactBoundaryMassMatrix)
{
    struct mass_case {
        char const* name;
        double h, measure;
        std::vector<double> u;
        double integral_of_u_squared;  // closed form for a linear u
    };
    auto const edge = [](double length, double a, double b) { return length * (a * a + a * b + b * b) / 3.0; };
    auto const face = [](double area, double a, double b, double c) {
        return area * (a * a + b * b + c * c + a * b + b * c + c * a) / 6.0;
    };
    std::vector<mass_case> const cases = {
        {"edge, constant u", 2.0, 3.0, {1, 1}, edge(3.0, 1, 1)},
        {"edge, u from 1 to -2", 0.5, 4.0, {1, -2}, edge(4.0, 1, -2)},
        {"face, constant u", 3.0, 0.5, {2, 2, 2}, face(0.5, 2, 2, 2)},
        {"face, u = 1, 2, 5", 1.5, 6.0, {1, 2, 5}, face(6.0, 1, 2, 5)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const n = static_cast<int>(c.u.size());
        Eigen::Map<Eigen::VectorXd const> const u(c.u.data(), n);
        Eigen::MatrixXd const m = p1_convection_matrix(c.h, c.measure, n);
        EXPECT_TRUE(m.isApprox(m.transpose(), 0.0));
        EXPECT_NEAR(u.dot(m * u), c.h * c.integral_of_u_squared, 1e-12 * c.h * c.integral_of_u_squared);
        Eigen::VectorXd const row_sums = m.rowwise().sum();
        Eigen::VectorXd const load = p1_convection_load(c.h, 1.0, c.measure, n).transpose();
        EXPECT_TRUE(row_sums.isApprox(load, 1e-15));
    }
    EXPECT_EQ(p1_convection_matrix(6.0, 2.0, 2), rows({{4, 2}, {2, 4}}));
    EXPECT_EQ(p1_convection_matrix(12.0, 1.0, 3), rows({{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}));
}
