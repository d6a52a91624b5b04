// The P2 simplex kernel: quadratic triangles (6 nodes) and tetrahedra (10
// nodes), isoparametric, so that edge nodes off the straight chord bend the
// element. Nodes in VTK's order: the vertices, then the edge nodes of
// (0,1), (1,2), (2,0), and for the tetrahedron (0,3), (1,3), (2,3).
//
// The reference map is the P1 kernel's: barycentric coordinates
// lambda_i = xi_i for i < dim and lambda_dim = 1 - sum xi, so a straight-sided
// element has the P1 Jacobian of its vertices (rows p_i - p_last) and the
// same signed determinant. The sign convention is p1_kernel.h's: element
// matrices and loads carry the sign of det J, boundary terms are unsigned
// and the caller multiplies them by the mesh's determinant sign.
//
// Quadrature: rules exact for the integrand of a straight-sided element
// (degree 2 for D grad Ni . grad Nj and for s Ni), one degree more (at
// least) on a curved one, where det J is no longer constant. Boundary
// pieces (3-node edges, 6-node faces) are integrated with a degree-5 rule,
// exact for their mass matrix Ni Nj on a straight piece and one degree
// above it.
#pragma once

#include <Eigen/Dense>

#include <cmath>

// Points in barycentric coordinates (dim + 1 per point, their sum 1) and
// weights summing to the reference measure (1/2, 1/6; 1 for an edge).
struct simplex_rule {
    int points;
    int degree;
    double const* barycentric;
    double const* weights;
};

// The rule for the elements of `dim` dimensions: straight-sided or curved.
simplex_rule const& p2_element_rule(int dim, bool curved);
// The rule for boundary pieces of `facet_dim` dimensions (1 edge, 2 face).
simplex_rule const& p2_facet_rule(int facet_dim);

template <int dim>
struct p2_shape {
    static_assert(dim >= 1 && dim <= 3, "P2 simplices are edges, triangles or tetrahedra");
    static constexpr int vertices = dim + 1;
    static constexpr int n = (dim + 1) * (dim + 2) / 2;
    // The vertices of each edge node, in VTK's order.
    static constexpr int edge(int e, int end)
    {
        constexpr int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
        return dim == 1 ? end : edges[e][end];
    }

    // N_j at a point of barycentric coordinates l.
    static void values(double const* l, double (&N)[n])
    {
        for (int v = 0; v < vertices; ++v) N[v] = l[v] * (2.0 * l[v] - 1.0);
        for (int e = 0; e < n - vertices; ++e) N[vertices + e] = 4.0 * l[edge(e, 0)] * l[edge(e, 1)];
    }

    // dN[i][j] = dN_j / dxi_i, with xi_i = l_i (i < dim) and l_dim = 1 - sum xi.
    static void derivatives(double const* l, double (&dN)[dim][n])
    {
        // d l_a / d xi_i: 1 when a == i, -1 for the last, else 0.
        auto const dl = [](int a, int i) { return a == dim ? -1.0 : (a == i ? 1.0 : 0.0); };
        for (int i = 0; i < dim; ++i) {
            for (int v = 0; v < vertices; ++v) dN[i][v] = (4.0 * l[v] - 1.0) * dl(v, i);
            for (int e = 0; e < n - vertices; ++e) {
                int const a = edge(e, 0), b = edge(e, 1);
                dN[i][vertices + e] = 4.0 * (dl(a, i) * l[b] + l[a] * dl(b, i));
            }
        }
    }
};

namespace p2_detail {

// J[i][k] = d x_k / d xi_i from the node coordinates node(j, k).
template <int dim, int space, class node_type>
void jacobian(node_type const& node, double const (&dN)[dim][p2_shape<dim>::n], double (&J)[dim][space])
{
    for (int i = 0; i < dim; ++i)
        for (int k = 0; k < space; ++k) {
            double sum = 0.0;
            for (int j = 0; j < p2_shape<dim>::n; ++j) sum += dN[i][j] * node(j, k);
            J[i][k] = sum;
        }
}

// det J and its adjugate A (J^-1 = A / det J), square J.
template <int dim>
double determinant_and_adjugate(double const (&J)[dim][dim], double (&A)[dim][dim])
{
    if constexpr (dim == 2) {
        A[0][0] = J[1][1];
        A[0][1] = -J[0][1];
        A[1][0] = -J[1][0];
        A[1][1] = J[0][0];
        return J[0][0] * J[1][1] - J[0][1] * J[1][0];
    } else {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                int const r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                A[r][c] = J[r1][c1] * J[r2][c2] - J[r1][c2] * J[r2][c1];
            }
        return J[0][0] * A[0][0] + J[0][1] * A[1][0] + J[0][2] * A[2][0];
    }
}

// The size of the piece's tangent frame: |dx/dt| of an edge in the x-y
// plane, |dx/dxi x dx/deta| of a face.
template <int facet_dim>
double surface_factor(double const (&J)[facet_dim][facet_dim + 1])
{
    if constexpr (facet_dim == 1) {
        return std::sqrt(J[0][0] * J[0][0] + J[0][1] * J[0][1]);
    } else {
        double const w[3] = {J[0][1] * J[1][2] - J[0][2] * J[1][1], J[0][2] * J[1][0] - J[0][0] * J[1][2],
                             J[0][0] * J[1][1] - J[0][1] * J[1][0]};
        return std::sqrt((w[0] * w[0] + w[1] * w[1]) + w[2] * w[2]);
    }
}

}  // namespace p2_detail

// Whether an edge node of the element (or boundary piece) is off the
// midpoint of its chord by more than rounding: the element is then curved.
template <int dim, class node_type>
bool p2_is_curved(node_type const& node, int space)
{
    constexpr int vertices = p2_shape<dim>::vertices, n = p2_shape<dim>::n;
    double size = 0.0;
    for (int e = 0; e < n - vertices; ++e)
        for (int k = 0; k < space; ++k)
            size = std::fmax(size, std::fabs(node(p2_shape<dim>::edge(e, 1), k) - node(p2_shape<dim>::edge(e, 0), k)));
    for (int e = 0; e < n - vertices; ++e)
        for (int k = 0; k < space; ++k) {
            double const mid = 0.5 * (node(p2_shape<dim>::edge(e, 0), k) + node(p2_shape<dim>::edge(e, 1), k));
            if (std::fabs(node(vertices + e, k) - mid) > 1e-12 * size) return true;
        }
    return false;
}

// The sign det J keeps at every quadrature point of the element's rule:
// +1 or -1, and 0 when it is zero or changes sign there (an element folded
// by its edge nodes), or is not finite.
template <int dim, class node_type>
int p2_jacobian_sign(node_type const& node)
{
    constexpr int n = p2_shape<dim>::n;
    simplex_rule const& rule = p2_element_rule(dim, p2_is_curved<dim>(node, dim));
    int sign = 0;
    for (int g = 0; g < rule.points; ++g) {
        double dN[dim][n], J[dim][dim], A[dim][dim];
        p2_shape<dim>::derivatives(rule.barycentric + g * (dim + 1), dN);
        p2_detail::jacobian<dim, dim>(node, dN, J);
        double const det = p2_detail::determinant_and_adjugate<dim>(J, A);
        if (!std::isfinite(det) || det == 0.0) return 0;
        int const here = det > 0.0 ? 1 : -1;
        if (sign != 0 && here != sign) return 0;
        sign = here;
    }
    return sign;
}

// The element matrix K_jl = integral of D grad N_j . grad N_l and load
// f_j = integral of s N_j, both scaled by the signed det J (p1_kernel.h's
// convention). K is symmetric to the bit: its lower half is its upper half.
template <int dim, class node_type>
void p2_element_system(node_type const& node, double diffusivity, double source, double* K, double* f)
{
    constexpr int n = p2_shape<dim>::n;
    simplex_rule const& rule = p2_element_rule(dim, p2_is_curved<dim>(node, dim));
    for (int j = 0; j < n * n; ++j) K[j] = 0.0;
    for (int j = 0; j < n; ++j) f[j] = 0.0;
    for (int g = 0; g < rule.points; ++g) {
        double const* l = rule.barycentric + g * (dim + 1);
        double N[n], dN[dim][n], J[dim][dim], A[dim][dim];
        p2_shape<dim>::values(l, N);
        p2_shape<dim>::derivatives(l, dN);
        p2_detail::jacobian<dim, dim>(node, dN, J);
        double const det = p2_detail::determinant_and_adjugate<dim>(J, A);
        // det J grad N_j = A dN_j: the division by det J waits for the scale.
        double a[n][dim];
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < dim; ++k) {
                double sum = 0.0;
                for (int i = 0; i < dim; ++i) sum += A[k][i] * dN[i][j];
                a[j][k] = sum;
            }
        double const scale = diffusivity * rule.weights[g] / det;
        double const load = source * rule.weights[g] * det;
        for (int j = 0; j < n; ++j) {
            for (int m = j; m < n; ++m) {
                double dot = 0.0;
                for (int k = 0; k < dim; ++k) dot += a[j][k] * a[m][k];
                K[j * n + m] += scale * dot;
            }
            f[j] += load * N[j];
        }
    }
    for (int j = 0; j < n; ++j)
        for (int m = 0; m < j; ++m) K[j * n + m] = K[m * n + j];
}

// The heat flux q = -D grad u of the nodal values u (local node order) at
// the element's centroid, the point where the gradient of the quadratic
// field is its mean over a straight-sided element.
template <int dim, class node_type>
void p2_element_flux(node_type const& node, double diffusivity, double const* u, double (&q)[dim])
{
    constexpr int n = p2_shape<dim>::n;
    double l[dim + 1], dN[dim][n], J[dim][dim], A[dim][dim];
    for (int a = 0; a <= dim; ++a) l[a] = 1.0 / (dim + 1);
    p2_shape<dim>::derivatives(l, dN);
    p2_detail::jacobian<dim, dim>(node, dN, J);
    double const det = p2_detail::determinant_and_adjugate<dim>(J, A);
    // du/dxi_i, then grad u = J^-1 du/dxi = A du/dxi / det J.
    double du[dim];
    for (int i = 0; i < dim; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += dN[i][j] * u[j];
        du[i] = sum;
    }
    for (int k = 0; k < dim; ++k) {
        double sum = 0.0;
        for (int i = 0; i < dim; ++i) sum += A[k][i] * du[i];
        q[k] = -diffusivity * (sum / det) + 0.0;
    }
}

// The integrals a boundary piece's terms are made of: load[i] = integral of
// N_i and mass[i n + j] = integral of N_i N_j over the piece (unsigned), a
// 3-node edge (measured in the x-y plane) or a 6-node face (x y z).
struct p2_facet_moments {
    int n = 0;
    double load[6] = {};
    double mass[36] = {};
};

template <int facet_dim, class node_type>
p2_facet_moments p2_facet_integrals(node_type const& node)
{
    constexpr int n = p2_shape<facet_dim>::n;
    simplex_rule const& rule = p2_facet_rule(facet_dim);
    p2_facet_moments moments;
    moments.n = n;
    for (int g = 0; g < rule.points; ++g) {
        double const* l = rule.barycentric + g * (facet_dim + 1);
        double N[n], dN[facet_dim][n], J[facet_dim][facet_dim + 1];
        p2_shape<facet_dim>::values(l, N);
        p2_shape<facet_dim>::derivatives(l, dN);
        p2_detail::jacobian<facet_dim, facet_dim + 1>(node, dN, J);
        double const w = rule.weights[g] * p2_detail::surface_factor<facet_dim>(J);
        for (int i = 0; i < n; ++i) {
            moments.load[i] += w * N[i];
            for (int j = i; j < n; ++j) moments.mass[i * n + j] += (w * N[i]) * N[j];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) moments.mass[i * n + j] = moments.mass[j * n + i];
    return moments;
}

// The moments of a boundary piece of `nodes` nodes (3: edge, 6: face), one
// row of coordinates per node.
p2_facet_moments p2_facet_integrals(Eigen::MatrixXd const& nodes);

// K and f of one element as the element objects hold them.
template <int dim>
void p2_local_system(Eigen::Ref<Eigen::MatrixXd const> const& nodes, double diff, double source, Eigen::MatrixXd& K,
                     Eigen::MatrixXd& f);

// The same boundary terms as the record classes hold them (unsigned).
Eigen::RowVectorXd p2_neumann_load(double value, p2_facet_moments const& moments);
Eigen::MatrixXd p2_convection_matrix(double h, p2_facet_moments const& moments);
Eigen::RowVectorXd p2_convection_load(double h, double ambient, p2_facet_moments const& moments);
