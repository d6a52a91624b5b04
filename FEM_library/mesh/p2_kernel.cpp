/*
 * Builds the quadrature rules that the P2 templates integrate with and wraps those templates in
 * Eigen types. Each rule is collected point by point into vectors, kept in a function-local static
 * and handed out by reference, so every call reads the same tables. The boundary loads and
 * matrices do no quadrature themselves: they scale moments that p2_facet_integrals has computed
 * beforehand.
 */
#include "mesh/p2_kernel.h"

#include <vector>

namespace {

// A rule built from symmetric orbits of barycentric points.
struct built_rule {
    std::vector<double> barycentric, weights;
    // Its pointers are set only by done() and refer to this object's own vectors, so done()
    // belongs on the object that stays, not on one still to be copied.
    simplex_rule rule{};
    int dim = 0;

    built_rule(int rule_dim, int degree) : dim(rule_dim) { rule.degree = degree; }
    void point(std::vector<double> const& l, double w)
    {
        barycentric.insert(barycentric.end(), l.begin(), l.end());
        weights.push_back(w);
    }
    // The points (a, ..., a, 1 - dim a) with 1 - dim a in each position.
    void orbit_one(double a, double w)
    {
        // Adds dim + 1 points, so w counts dim + 1 times: with dim = 2 and a = w = 1/6 the odd
        // coordinate is 2/3 and the weights total 1/2, the reference area.
        for (int k = 0; k <= dim; ++k) {
            std::vector<double> l(static_cast<std::size_t>(dim + 1), a);
            l[static_cast<std::size_t>(k)] = 1.0 - dim * a;
            point(l, w);
        }
    }
    // Call it after the last point: a later push could reallocate the vectors and leave the rule's
    // pointers dangling.
    simplex_rule const& done()
    {
        rule.points = static_cast<int>(weights.size());
        rule.barycentric = barycentric.data();
        rule.weights = weights.data();
        return rule;
    }
};

// Gauss-Legendre on the unit interval: 2 points (degree 3), 3 points (degree 5).
built_rule edge_rule()
{
    built_rule r(1, 5);
    double const x = 0.5 * std::sqrt(0.6);
    r.point({0.5 + x, 0.5 - x}, 5.0 / 18.0);
    r.point({0.5, 0.5}, 8.0 / 18.0);
    r.point({0.5 - x, 0.5 + x}, 5.0 / 18.0);
    return r;
}

// Triangle, degree 2: the three points (2/3, 1/6, 1/6), each a third of the area.
built_rule triangle_rule_2()
{
    built_rule r(2, 2);
    r.orbit_one(1.0 / 6.0, 1.0 / 6.0);
    return r;
}

// Triangle, degree 5: Radon's seven points, all weights positive.
built_rule triangle_rule_5()
{
    built_rule r(2, 5);
    double const q = std::sqrt(15.0);
    r.point({1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, 9.0 / 80.0);
    // The roots cancel in the weight sum: 9/80 + 3 (155 - q) / 2400 + 3 (155 + q) / 2400 = 0.1125
    // + 0.3875 = 1/2.
    r.orbit_one((6.0 - q) / 21.0, (155.0 - q) / 2400.0);
    r.orbit_one((6.0 + q) / 21.0, (155.0 + q) / 2400.0);
    return r;
}

// Tetrahedron, degree 2: four points (a, b, b, b), b = (5 - sqrt 5) / 20.
built_rule tetrahedron_rule_2()
{
    built_rule r(3, 2);
    r.orbit_one((5.0 - std::sqrt(5.0)) / 20.0, 1.0 / 24.0);
    return r;
}

// Tetrahedron, degree 5: fourteen points, all weights positive (two orbits
// of four points and the six points (b, b, 1/2 - b, 1/2 - b)).
built_rule tetrahedron_rule_5()
{
    built_rule r(3, 5);
    r.orbit_one(0.092735250310891226402, 0.012248840519393658257);
    r.orbit_one(0.31088591926330060980, 0.018781320953002641800);
    double const b = 0.045503704125649649492, c = 0.5 - b;
    double const w = 0.007091003462846911073;
    // Taking i < j gives each of the six pairs once, and each point sums to 2b + 2c = 1.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            std::vector<double> l(4, c);
            l[static_cast<std::size_t>(i)] = b;
            l[static_cast<std::size_t>(j)] = b;
            r.point(l, w);
        }
    return r;
}

}  // namespace

simplex_rule const& p2_element_rule(int dim, bool curved)
{
    static built_rule triangle_2 = triangle_rule_2(), triangle_5 = triangle_rule_5();
    static built_rule tetrahedron_2 = tetrahedron_rule_2(), tetrahedron_5 = tetrahedron_rule_5();
    // Declared after the rules it points to: done() runs once, on statics that stay in place, so
    // the returned references hold until the program exits.
    static simplex_rule const* const rules[2][2] = {{&triangle_2.done(), &triangle_5.done()},
                                                    {&tetrahedron_2.done(), &tetrahedron_5.done()}};
    return *rules[dim == 2 ? 0 : 1][curved ? 1 : 0];
}

simplex_rule const& p2_facet_rule(int facet_dim)
{
    static built_rule edge = edge_rule(), face = triangle_rule_5();
    static simplex_rule const* const rules[2] = {&edge.done(), &face.done()};
    return *rules[facet_dim == 1 ? 0 : 1];
}

p2_facet_moments p2_facet_integrals(Eigen::MatrixXd const& nodes)
{
    // Any row count other than 3 is treated as a six-node face. The explicit <1> and <2> select
    // the template, so this overload does not call itself.
    return nodes.rows() == 3 ? p2_facet_integrals<1>(nodes) : p2_facet_integrals<2>(nodes);
}

template <int dim>
void p2_local_system(Eigen::Ref<Eigen::MatrixXd const> const& nodes, double const diff, double const source,
                     Eigen::MatrixXd& K, Eigen::MatrixXd& f)
{
    constexpr int n = p2_shape<dim>::n;
    double k[n * n], load[n];
    p2_element_system<dim>(nodes, diff, source, k, load);
    K.resize(n, n);
    f.resize(n, 1);
    for (int j = 0; j < n; ++j) {
        for (int m = 0; m < n; ++m) K(j, m) = k[j * n + m];
        f(j, 0) = load[j];
    }
}

template void p2_local_system<2>(Eigen::Ref<Eigen::MatrixXd const> const&, double, double, Eigen::MatrixXd&,
                                 Eigen::MatrixXd&);
template void p2_local_system<3>(Eigen::Ref<Eigen::MatrixXd const> const&, double, double, Eigen::MatrixXd&,
                                 Eigen::MatrixXd&);

Eigen::RowVectorXd p2_neumann_load(double const value, p2_facet_moments const& moments)
{
    Eigen::RowVectorXd load(moments.n);
    // The shares are unequal: a straight edge of length 2 has moments 1/3, 1/3 and 4/3, so a value
    // of 3 gives 1, 1 and 4, in total 6.
    for (int i = 0; i < moments.n; ++i) load(i) = value * moments.load[i];
    return load;
}

Eigen::MatrixXd p2_convection_matrix(double const h, p2_facet_moments const& moments)
{
    Eigen::MatrixXd matrix(moments.n, moments.n);
    for (int i = 0; i < moments.n; ++i)
        for (int j = 0; j < moments.n; ++j) matrix(i, j) = h * moments.mass[i * moments.n + j];
    return matrix;
}

Eigen::RowVectorXd p2_convection_load(double const h, double const ambient, p2_facet_moments const& moments)
{
    // In -h (u - u_inf) the part h u_inf is known and acts as a Neumann value; the part with u
    // belongs to the matrix.
    return p2_neumann_load(h * ambient, moments);
}
