// The P1 simplex kernel: the signed determinant and gradients of elements
// of both orientations, their matrices and loads, and the boundary terms
// (measures, Neumann shares, the convection matrix and load) checked
// against exact integrals.
#include "mesh/p1_kernel.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Corners, det J, and every gradient, all exact in double.
struct simplex_case {
    char const* name;
    Eigen::MatrixXd corners;
    double det;
    Eigen::MatrixXd gradients;  // row i: grad N_i
};

std::vector<simplex_case> const simplex_cases = {
    {"counter-clockwise right triangle", rows({{0, 0}, {1, 0}, {0, 1}}), 1.0, rows({{-1, -1}, {1, 0}, {0, 1}})},
    {"clockwise stretched triangle", rows({{0, 0}, {0, 1}, {4, 0}}), -4.0, rows({{-0.25, -1}, {0, 1}, {0.25, 0}})},
    {"usual unit tetrahedron", rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), -1.0,
     rows({{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}})},
    {"reversed tetrahedron, scaled", rows({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {0, 2, 0}}), 8.0,
     rows({{-0.5, -0.5, -0.5}, {0.5, 0, 0}, {0, 0, 0.5}, {0, 0.5, 0}})},
};

template <int dim>
void check_element(simplex_case const& c)
{
    constexpr int n = dim + 1;
    double const D = 3.0, s = 2.0;
    p1_simplex<dim> const simplex(c.corners);
    EXPECT_EQ(simplex.det(), c.det);
    EXPECT_EQ(p1_determinant<dim>(c.corners), c.det);
    double const signed_measure = c.det * p1_reference<dim>::weight;  // +-|T|
    double load_sum = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < dim; ++k) EXPECT_EQ(simplex.gradient(j, k), c.gradients(j, k)) << j << "," << k;
        double row[n];
        simplex.stiffness_row(D, j, row);
        double row_sum = 0.0;
        for (int k = 0; k < n; ++k) {
            double const expected = D * signed_measure * c.gradients.row(j).dot(c.gradients.row(k));
            EXPECT_NEAR(row[k], expected, 1e-14) << "K(" << j << "," << k << ")";
            row_sum += row[k];
        }
        EXPECT_NEAR(row_sum, 0.0, 1e-14) << "row " << j;  // a constant field has no flux
        load_sum += simplex.load(s, j);
    }
    EXPECT_NEAR(load_sum, s * signed_measure, 1e-14);
}

}  // namespace

TEST(P1Element, DeterminantGradientsMatrixAndLoadCarryTheOrientation)
{
    for (auto const& c : simplex_cases) {
        SCOPED_TRACE(c.name);
        if (c.corners.cols() == 2)
            check_element<2>(c);
        else
            check_element<3>(c);
    }
}

// The gradients interpolate any linear field exactly, on a tetrahedron with
// nothing special about it; a node-major table with a node list gives the
// same corners as the matrix of rows.
TEST(P1Element, GradientsReproduceALinearFieldFromATableOfNodes)
{
    std::vector<double> const table = {9, 9, 9, 0.3, -1.2, 0.7, 2.1, 0.4, -0.5, -0.6, 1.9, 0.2, 0.8, 0.1, 2.4};
    int const nodes[4] = {1, 2, 3, 4};
    p1_table_corners<int> const corners{table.data(), nodes, 3};
    p1_simplex<3> const simplex(corners);
    Eigen::MatrixXd matrix(4, 3);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) matrix(i, k) = corners(i, k);
    EXPECT_EQ(simplex.det(), p1_determinant<3>(matrix));
    EXPECT_EQ(simplex.det(), p1_determinant(3, corners));
    Eigen::Vector3d const slope(1.5, -2.0, 0.25);
    Eigen::Vector3d interpolated = Eigen::Vector3d::Zero();
    for (int i = 0; i < 4; ++i) {
        double const u = 0.7 + slope.dot(matrix.row(i).transpose());
        for (int k = 0; k < 3; ++k) interpolated(k) += u * simplex.gradient(i, k);
    }
    EXPECT_TRUE(interpolated.isApprox(slope, 1e-13)) << interpolated.transpose();
}

TEST(P1Element, TheOnePointRuleIsTheReferenceCentroid)
{
    EXPECT_EQ(p1_reference<2>::shape_value(0), 0.3333333333333333);
    EXPECT_EQ(p1_reference<2>::shape_value(2), 0.3333333333333334);
    EXPECT_EQ(p1_reference<2>::shape_value(0) * 2 + p1_reference<2>::shape_value(2), 1.0);
    EXPECT_EQ(p1_reference<3>::shape_value(3), 0.25);
    EXPECT_EQ(p1_reference<3>::weight, 1.0 / 6.0);
}

TEST(BoundaryMeasure, EdgeInPlaneAndFaceAreaNeverNegative)
{
    EXPECT_EQ(p1_edge_length(rows({{1, 2}, {4, 6}})), 5.0);
    EXPECT_EQ(p1_edge_length(rows({{4, 6}, {1, 2}})), 5.0);
    // Both corner orders of the same face give the same positive area.
    EXPECT_EQ(p1_face_area(rows({{0, 0, 0}, {0, 3, 0}, {0, 0, 4}})), 6.0);
    EXPECT_EQ(p1_face_area(rows({{0, 0, 0}, {0, 0, 4}, {0, 3, 0}})), 6.0);
    EXPECT_EQ(p1_face_area(rows({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})), 0.0);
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
        EXPECT_NEAR(m.sum(), c.h * c.measure, 1e-14 * c.h * c.measure);  // the integral of h over the piece
    }
    EXPECT_EQ(p1_convection_matrix(6.0, 2.0, 2), rows({{4, 2}, {2, 4}}));
    EXPECT_EQ(p1_convection_matrix(12.0, 1.0, 3), rows({{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}));
}
