// The P2 kernel: its quadrature rules against exact monomial integrals, the
// element matrix and load of straight and curved quadratic triangles and
// tetrahedra (symmetry, zero row sums, exact energies, areas and fluxes), the
// refusal of folded elements, the boundary moments of 3-node edges and
// 6-node faces and the records built on them, and exact quadratic fields
// reproduced on small meshes.
#include "mesh/line_neumann_bc_class.h"
#include "mesh/p2_kernel.h"
#include "mesh/robin_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

double factorial(int k) { return k <= 1 ? 1.0 : k * factorial(k - 1); }

// Integral of prod l_i^a_i over the reference simplex of `dim` dimensions:
// prod a_i! dim! / (sum a_i + dim)! times its measure 1 / dim!.
double exact_monomial(std::vector<int> const& a)
{
    int const dim = static_cast<int>(a.size()) - 1;
    double product = 1.0;
    int sum = 0;
    for (int k : a) {
        product *= factorial(k);
        sum += k;
    }
    return product / factorial(sum + dim);
}

// Every monomial of degree <= `degree` in dim + 1 barycentric variables.
void for_each_exponent(int variables, int degree, std::function<void(std::vector<int> const&)> const& visit)
{
    std::vector<int> a(static_cast<std::size_t>(variables), 0);
    std::function<void(int, int)> walk = [&](int k, int left) {
        if (k == variables) return visit(a);
        for (int e = 0; e <= left; ++e) {
            a[static_cast<std::size_t>(k)] = e;
            walk(k + 1, left - e);
        }
        a[static_cast<std::size_t>(k)] = 0;
    };
    walk(0, degree);
}

// Unit right triangle, counter-clockwise, with its edge nodes at the
// midpoints (det J = 1) and optionally edge (1,2) bent outward by d along
// (1, 1): area 1/2 + 4 d / 3.
Eigen::MatrixXd p2_triangle(double d = 0.0)
{
    return rows({{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5 + d, 0.5 + d}, {0, 0.5}});
}

// Unit tetrahedron of the usual orientation (det J = -1), with edge (0,1)'s
// node moved outward by (0, -d, -d): volume 1/6 + d / 3.
Eigen::MatrixXd p2_tetrahedron(double d = 0.0)
{
    Eigen::MatrixXd const v = rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    int const pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    Eigen::MatrixXd nodes(10, 3);
    nodes.topRows(4) = v;
    for (int e = 0; e < 6; ++e) nodes.row(4 + e) = 0.5 * (v.row(pairs[e][0]) + v.row(pairs[e][1]));
    nodes(4, 1) -= d;
    nodes(4, 2) -= d;
    return nodes;
}

// Values of u at the element's nodes.
Eigen::VectorXd nodal(Eigen::MatrixXd const& nodes, std::function<double(Eigen::RowVectorXd const&)> const& u)
{
    Eigen::VectorXd values(nodes.rows());
    for (Eigen::Index j = 0; j < nodes.rows(); ++j) values(j) = u(nodes.row(j));
    return values;
}

void local_system(Eigen::MatrixXd const& nodes, double D, double s, Eigen::MatrixXd& K, Eigen::MatrixXd& f)
{
    if (nodes.cols() == 2)
        p2_local_system<2>(nodes, D, s, K, f);
    else
        p2_local_system<3>(nodes, D, s, K, f);
}

}  // namespace

TEST(P2Quadrature, EveryRuleIntegratesMonomialsOfItsDegreeExactly)
{
    struct named {
        char const* name;
        simplex_rule const& rule;
        int dim;
    };
    named const rules[] = {{"triangle", p2_element_rule(2, false), 2},
                           {"curved triangle", p2_element_rule(2, true), 2},
                           {"tetrahedron", p2_element_rule(3, false), 3},
                           {"curved tetrahedron", p2_element_rule(3, true), 3},
                           {"edge", p2_facet_rule(1), 1},
                           {"face", p2_facet_rule(2), 2}};
    for (named const& r : rules) {
        SCOPED_TRACE(r.name);
        for (int g = 0; g < r.rule.points; ++g) EXPECT_GT(r.rule.weights[g], 0.0);
        for_each_exponent(r.dim + 1, r.rule.degree, [&](std::vector<int> const& a) {
            double sum = 0.0;
            for (int g = 0; g < r.rule.points; ++g) {
                double term = r.rule.weights[g];
                for (int k = 0; k <= r.dim; ++k) term *= std::pow(r.rule.barycentric[g * (r.dim + 1) + k], a[k]);
                sum += term;
            }
            EXPECT_NEAR(sum, exact_monomial(a), 1e-15);
        });
    }
    // A curved element gets a rule of a higher degree than a straight one.
    EXPECT_GE(p2_element_rule(2, true).degree, 3);
    EXPECT_GE(p2_element_rule(3, true).degree, 3);
    EXPECT_EQ(p2_element_rule(2, false).degree, 2);
    EXPECT_EQ(p2_element_rule(3, false).degree, 2);
}

TEST(P2Shape, EachFunctionIsOneAtItsNodeAndTheySumToOne)
{
    auto check = [](auto shape, std::vector<std::vector<double>> const& node_barycentric,
                    std::vector<double> const& l) {
        using shape_type = decltype(shape);
        constexpr int n = shape_type::n;
        ASSERT_EQ(static_cast<int>(node_barycentric.size()), n);
        for (int j = 0; j < n; ++j) {
            double N[n];
            shape_type::values(node_barycentric[static_cast<std::size_t>(j)].data(), N);
            for (int k = 0; k < n; ++k) EXPECT_EQ(N[k], j == k ? 1.0 : 0.0) << j << " at node " << k;
        }
        double N[n], sum = 0.0;
        shape_type::values(l.data(), N);
        for (double v : N) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-15);
    };
    // VTK's order: vertices, then (0,1), (1,2), (2,0), (0,3), (1,3), (2,3).
    check(p2_shape<2>{}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {.5, .5, 0}, {0, .5, .5}, {.5, 0, .5}}, {0.2, 0.3, 0.5});
    check(p2_shape<3>{},
          {{1, 0, 0, 0},
           {0, 1, 0, 0},
           {0, 0, 1, 0},
           {0, 0, 0, 1},
           {.5, .5, 0, 0},
           {0, .5, .5, 0},
           {.5, 0, .5, 0},
           {.5, 0, 0, .5},
           {0, .5, 0, .5},
           {0, 0, .5, .5}},
          {0.1, 0.2, 0.3, 0.4});
}

TEST(P2Element, StraightElementsHaveSymmetricMatricesZeroRowSumsAndExactEnergies)
{
    // u = 1 + x^2 + 2y^2 (+ 3z^2): grad u = (2x, 4y, 6z); the energy of
    // its interpolant is integral |grad u|^2 exactly on straight elements.
    struct element_case {
        char const* name;
        Eigen::MatrixXd nodes;
        double signed_measure;          // det J x reference measure
        double energy;                  // D integral of |grad u|^2 for D = 2, with the sign of det J
        double vertex_load, edge_load;  // f_j for s = 1
    };
    // On the unit triangle: integral 4x^2 + 16y^2 = 20/12; on the unit
    // tetrahedron: integral 4x^2 + 16y^2 + 36z^2 = 56/60.
    std::vector<element_case> const cases = {
        {"triangle", p2_triangle(), 0.5, 2.0 * 20.0 / 12.0, 0.0, 0.5 / 3.0},
        {"tetrahedron", p2_tetrahedron(), -1.0 / 6.0, -2.0 * 56.0 / 60.0, 1.0 / 120.0, -1.0 / 30.0},
    };
    for (element_case const& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd K, f;
        local_system(c.nodes, 2.0, 1.0, K, f);
        auto const dim = c.nodes.cols(), n = c.nodes.rows();
        ASSERT_EQ(K.rows(), n);
        ASSERT_EQ(f.rows(), n);
        EXPECT_EQ(K, K.transpose());
        for (Eigen::Index j = 0; j < n; ++j) EXPECT_NEAR(K.row(j).sum(), 0.0, 1e-14) << "row " << j;
        Eigen::VectorXd const u = nodal(c.nodes, [](Eigen::RowVectorXd const& p) {
            double value = 1.0;
            for (Eigen::Index k = 0; k < p.size(); ++k) value += static_cast<double>(k + 1) * p(k) * p(k);
            return value;
        });
        EXPECT_NEAR(u.dot(K * u), c.energy, 1e-14);
        // s N_j integrated: 0 on the triangle's vertices and |T|/3 on its
        // edge nodes; -|T|/20 and |T|/5 on the tetrahedron's.
        for (Eigen::Index j = 0; j < n; ++j)
            EXPECT_NEAR(f(j, 0), j <= dim ? c.vertex_load : c.edge_load, 1e-15) << "f(" << j << ")";
        EXPECT_NEAR(f.sum(), c.signed_measure, 1e-15);
    }
}

TEST(P2Element, CurvedElementsHaveTheirBentAreaAndReproduceLinearFields)
{
    double const d = 0.1;
    struct element_case {
        char const* name;
        Eigen::MatrixXd nodes;
        double signed_measure;
    };
    std::vector<element_case> const cases = {
        {"bent triangle", p2_triangle(d), 0.5 + 4.0 * d / 3.0},
        {"bent tetrahedron", p2_tetrahedron(d), -(1.0 / 6.0 + d / 3.0)},
    };
    for (element_case const& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd K, f;
        local_system(c.nodes, 1.0, 1.0, K, f);
        EXPECT_NEAR(f.sum(), c.signed_measure, 1e-15);
        EXPECT_EQ(K, K.transpose());
        for (Eigen::Index j = 0; j < K.rows(); ++j) EXPECT_NEAR(K.row(j).sum(), 0.0, 1e-13) << "row " << j;
        // A linear field lies in the isoparametric space: its energy is
        // |grad u|^2 times the (bent) measure.
        Eigen::VectorXd const u = nodal(c.nodes, [](Eigen::RowVectorXd const& p) {
            return 3.0 + 2.0 * p(0) - p(1) + (p.size() == 3 ? 0.5 * p(2) : 0.0);
        });
        double const gradient_squared = c.nodes.cols() == 3 ? 5.25 : 5.0;
        EXPECT_NEAR(u.dot(K * u), gradient_squared * c.signed_measure, 1e-13);
        // And the flux at the centroid, through the bent map's Jacobian there, is -D grad u.
        double const gradient[3] = {2.0, -1.0, 0.5}, D = 1.5;
        double q[3] = {};
        if (c.nodes.cols() == 2) {
            double plane[2];
            p2_element_flux<2>(c.nodes, D, u.data(), plane);
            q[0] = plane[0];
            q[1] = plane[1];
        } else {
            p2_element_flux<3>(c.nodes, D, u.data(), q);
        }
        for (Eigen::Index k = 0; k < c.nodes.cols(); ++k) EXPECT_NEAR(q[k], -D * gradient[k], 1e-13) << "q" << k;
    }
}

TEST(P2Element, CurvedTellsBentEdgeNodesFromRoundedMidpoints)
{
    EXPECT_FALSE(p2_is_curved<2>(p2_triangle(), 2));
    EXPECT_TRUE(p2_is_curved<2>(p2_triangle(1e-6), 2));
    EXPECT_FALSE(p2_is_curved<3>(p2_tetrahedron(), 3));
    EXPECT_TRUE(p2_is_curved<3>(p2_tetrahedron(1e-6), 3));
    // Rounding of a midpoint far from the origin is not a bend.
    Eigen::MatrixXd shifted = p2_triangle();
    shifted.array() += 1e6 + 0.1;
    for (int e = 0; e < 3; ++e) {
        int const a = e, b = (e + 1) % 3;
        shifted.row(3 + e) = 0.5 * (shifted.row(a) + shifted.row(b));
    }
    EXPECT_FALSE(p2_is_curved<2>(shifted, 2));
}

TEST(P2Element, JacobianSignIsRefusedWhenAnEdgeNodeFoldsTheElement)
{
    EXPECT_EQ(p2_jacobian_sign<2>(p2_triangle()), 1);
    EXPECT_EQ(p2_jacobian_sign<2>(p2_triangle(0.2)), 1);
    EXPECT_EQ(p2_jacobian_sign<3>(p2_tetrahedron()), -1);
    EXPECT_EQ(p2_jacobian_sign<3>(p2_tetrahedron(0.1)), -1);
    // The clockwise triangle: negative everywhere, not folded.
    Eigen::MatrixXd clockwise = p2_triangle();
    clockwise.row(1).swap(clockwise.row(2));
    clockwise.row(3).swap(clockwise.row(5));
    EXPECT_EQ(p2_jacobian_sign<2>(clockwise), -1);
    // An edge node pulled past the opposite vertex folds the element: det J
    // changes sign between quadrature points.
    EXPECT_EQ(p2_jacobian_sign<2>(p2_triangle(-0.6)), 0);
    EXPECT_EQ(p2_jacobian_sign<3>(p2_tetrahedron(-0.6)), 0);
    // All nodes on one line: det J is zero.
    Eigen::MatrixXd const flat = rows({{0, 0}, {1, 0}, {2, 0}, {0.5, 0}, {1.5, 0}, {1, 0}});
    EXPECT_EQ(p2_jacobian_sign<2>(flat), 0);
}

TEST(P2Boundary, EdgeAndFaceMomentsAreTheExactIntegrals)
{
    // A straight edge of length 5 (z ignored): integral N_i = L/6, L/6,
    // 2L/3 and the mass matrix L/30 [[4, -1, 2], [-1, 4, 2], [2, 2, 16]].
    p2_facet_moments const edge = p2_facet_integrals(rows({{0, 0}, {3, 4}, {1.5, 2}}));
    ASSERT_EQ(edge.n, 3);
    double const L = 5.0;
    double const edge_load[3] = {L / 6, L / 6, 2 * L / 3};
    double const edge_mass[9] = {4, -1, 2, -1, 4, 2, 2, 2, 16};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(edge.load[i], edge_load[i], 1e-14);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(edge.mass[i * 3 + j], L / 30 * edge_mass[i * 3 + j], 1e-14);
    }
    // A straight face of area A = 2: 0 on the vertices, A/3 on the edge
    // nodes; the mass matrix A/180 as tabled, summing to A.
    Eigen::MatrixXd const face = rows({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    p2_facet_moments const m = p2_facet_integrals(face);
    ASSERT_EQ(m.n, 6);
    double const A = 2.0;
    double const face_mass[6][6] = {{6, -1, -1, 0, -4, 0},  {-1, 6, -1, 0, 0, -4},  {-1, -1, 6, -4, 0, 0},
                                    {0, 0, -4, 32, 16, 16}, {-4, 0, 0, 16, 32, 16}, {0, -4, 0, 16, 16, 32}};
    double mass_sum = 0.0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(m.load[i], i < 3 ? 0.0 : A / 3, 1e-14) << i;
        for (int j = 0; j < 6; ++j) {
            EXPECT_NEAR(m.mass[i * 6 + j], A / 180 * face_mass[i][j], 1e-14) << i << "," << j;
            EXPECT_EQ(m.mass[i * 6 + j], m.mass[j * 6 + i]);
            mass_sum += m.mass[i * 6 + j];
        }
    }
    EXPECT_NEAR(mass_sum, A, 1e-14);
    // A bent edge, the parabola y = x - x^2 from (0,0) to (1,0): its loads
    // add up to its length, up to the rule's error on a curved piece.
    p2_facet_moments const bent = p2_facet_integrals(rows({{0, 0}, {1, 0}, {0.5, 0.25}}));
    double const length = std::sqrt(2.0) / 2.0 + std::asinh(1.0) / 2.0;  // y = x - x^2 over [0, 1]
    EXPECT_NEAR(bent.load[0] + bent.load[1] + bent.load[2], length, 1e-3);
    // The terms the records take from the moments.
    EXPECT_EQ(p2_neumann_load(3.0, edge)(2), 3.0 * edge.load[2]);
    EXPECT_EQ(p2_convection_matrix(2.0, edge)(0, 1), 2.0 * edge.mass[1]);
    EXPECT_EQ(p2_convection_load(2.0, 5.0, edge)(1), 10.0 * edge.load[1]);
}

namespace {

// Solves the assembled P2 system on a straight-sided quadratic mesh of the
// unit square (cube) with u prescribed on the boundary nodes, and returns
// the largest nodal error against u.
double patch_error(mesh const& m, double source, std::function<double(Eigen::RowVectorXd const&)> const& u)
{
    auto const nodes = m.coordinates.rows(), p = m.connectivity.cols();
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(nodes, nodes);
    Eigen::VectorXd f = Eigen::VectorXd::Zero(nodes);
    for (Eigen::Index e = 0; e < m.connectivity.rows(); ++e) {
        Eigen::MatrixXd coordinates(p, m.dim());
        for (Eigen::Index k = 0; k < p; ++k)
            coordinates.row(k) = m.coordinates.row(static_cast<Eigen::Index>(m.connectivity(e, k)));
        Eigen::MatrixXd Ke, fe;
        local_system(coordinates, 1.0, source, Ke, fe);
        for (Eigen::Index j = 0; j < p; ++j) {
            auto const row = static_cast<Eigen::Index>(m.connectivity(e, j));
            f(row) += fe(j, 0);
            for (Eigen::Index k = 0; k < p; ++k) K(row, static_cast<Eigen::Index>(m.connectivity(e, k))) += Ke(j, k);
        }
    }
    Eigen::VectorXd exact(nodes);
    for (Eigen::Index i = 0; i < nodes; ++i) {
        exact(i) = u(m.coordinates.row(i));
        bool const boundary =
            (m.coordinates.row(i).array() == 0.0).any() || (m.coordinates.row(i).array() == 1.0).any();
        if (!boundary) continue;
        f -= K.col(i) * exact(i);
        K.row(i).setZero();
        K.col(i).setZero();
        K(i, i) = 1.0;
        f(i) = exact(i);
    }
    Eigen::VectorXd const solution = K.partialPivLu().solve(f);
    return (solution - exact).lpNorm<Eigen::Infinity>();
}

}  // namespace

TEST(P2Patch, ExactQuadraticFieldsAreReproducedOnSmallMeshesOfBothOrientations)
{
    auto const u2 = [](Eigen::RowVectorXd const& x) { return 1.0 + x(0) * x(0) + 2.0 * x(1) * x(1); };
    auto const u3 = [](Eigen::RowVectorXd const& x) {
        return 1.0 + x(0) * x(0) + 2.0 * x(1) * x(1) + 3.0 * x(2) * x(2);
    };
    // -div grad u = s: s = -6 in 2D, -12 in 3D.
    EXPECT_LT(patch_error(quadratic_mesh(triangle_grid(3, 2)), -6.0, u2), 1e-12);
    EXPECT_LT(patch_error(quadratic_mesh(reversed_orientation(triangle_grid(2, 3))), -6.0, u2), 1e-12);
    EXPECT_LT(patch_error(quadratic_mesh(tetrahedron_grid(2)), -12.0, u3), 1e-12);
    EXPECT_LT(patch_error(quadratic_mesh(reversed_orientation(tetrahedron_grid(2))), -12.0, u3), 1e-12);
}

TEST(P2Records, QuadraticEdgeAndFaceRecordsTakeTheP2TermsWithTheDeterminantSign)
{
    // The edge (0,0)-(3,4) with its middle node: L = 5.
    Eigen::MatrixXd const edge = rows({{0, 0}, {3, 4}, {1.5, 2}});
    p2_facet_moments const moments = p2_facet_integrals(edge);
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        line_neumann_bc_class neumann;
        neumann.set_nodes(rows({{7, 8, 9}}));
        neumann.set_value(2.0);
        neumann.set_coordinates(edge);
        neumann.set_determinant_sign(sign);
        neumann.compute_contribution();
        EXPECT_EQ(neumann.get_nodal_contribution(), sign * p2_neumann_load(2.0, moments));
        EXPECT_NEAR(neumann.get_nodal_contribution()(0, 2), sign * 2.0 * 2.0 * 5.0 / 3.0, 1e-14);

        robin_bc_class convection;
        convection.set_nodes(rows({{7, 8, 9}}));
        convection.set_values(rows({{3.0, 10.0}}));
        convection.set_coordinates(edge);
        convection.set_determinant_sign(sign);
        convection.compute_contribution();
        EXPECT_EQ(convection.get_matrix_contribution(), sign * p2_convection_matrix(3.0, moments));
        EXPECT_EQ(convection.get_nodal_contribution(), sign * p2_convection_load(3.0, 10.0, moments));
    }
    // A 6-node face: the default sign of face records is the usual
    // tetrahedron's, -1; its loads sum to minus value times area.
    Eigen::MatrixXd const face = rows({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    surf_tri_neumann_bc_class neumann;
    neumann.set_nodes(rows({{0, 1, 2, 3, 4, 5}}));
    neumann.set_value(3.0);
    neumann.set_coordinates(face);
    neumann.compute_contribution();
    EXPECT_NEAR(neumann.get_nodal_contribution().sum(), -3.0 * 2.0, 1e-14);
    EXPECT_NEAR(neumann.get_nodal_contribution()(0, 0), 0.0, 1e-15);
    robin_bc_class convection;
    convection.set_nodes(rows({{0, 1, 2, 3, 4, 5}}));
    convection.set_values(rows({{1.0, 0.0}}));
    convection.set_coordinates(face);
    convection.compute_contribution();
    EXPECT_NEAR(convection.get_matrix_contribution().sum(), 2.0, 1e-14);
}
