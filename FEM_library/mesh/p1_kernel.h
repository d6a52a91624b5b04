// The P1 simplex kernel: every term a program assembling linear triangles or
// tetrahedra computes from corner coordinates, written once for the console
// program, poisson-mpi and poisson-prep. An element gives its signed Jacobian
// determinant, its shape-function gradients, its stiffness matrix
// D grad Ni . grad Nj |T| and its load s |T| / (dim + 1); a boundary edge or
// face gives its measure, its Neumann load and its convection (Robin) matrix
// and load for D du/dn = -h (u - u_inf).
//
// Corners come through an accessor: `corner(i, k)` is coordinate k of corner
// i. An Eigen matrix with one corner per row is one as it is; a node-major
// coordinate table with a node list is p1_table_corners.
//
// Sign convention, the one rule every assembled term follows:
// - det J = det [p_0 - p_last; ...; p_(dim-1) - p_last] (rows), signed. A
//   triangle's is twice its signed area, positive when p0, p1, p2 run
//   counter-clockwise. A tetrahedron's is (p0 - p3).((p1 - p3) x (p2 - p3)) =
//   -(p1 - p0).((p2 - p0) x (p3 - p0)): negative on a tetrahedron of the
//   usual orientation, six times its volume in magnitude.
// - The element matrix and load are scaled by det J x the reference measure
//   (1/2, 1/6), not by |T|: they carry the sign of det J. Counter-clockwise
//   triangles give a positive definite 2D system; usual tetrahedra give
//   negated matrices and loads, a negative definite 3D system.
// - The boundary terms here are unsigned (they belong to K u = f with K
//   positive definite). Assembled with the element matrices, every boundary
//   term is multiplied by the sign of the elements' det J, so that a Neumann
//   value stays the outward flux: +1 for counter-clockwise triangles, -1 for
//   usual tetrahedra (the negative face loads of 3D), the opposite on
//   reversed meshes. A program that solves the positive definite system
//   multiplies the whole assembled row by that sign once more.
//
// The order of every product and sum is fixed: results are reproducible to
// the last bit, and poisson-mpi's matrix equals the console program's.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <cstddef>

// The one-point rule at the reference centroid: the reference measure as
// weight, and each shape function's value there, the last one as 1 minus the
// others taken left to right (0.3333333333333334 on the triangle, two units
// in the last place above the others; 0.25 exactly on the tetrahedron).
template <int dim>
struct p1_reference {
    static_assert(dim == 2 || dim == 3, "P1 simplices are triangles or tetrahedra");
    static constexpr double weight = dim == 2 ? 0.5 : 0.16666666666666666;
    static constexpr double centroid = dim == 2 ? 0.3333333333333333 : 0.25;
    static constexpr double last = dim == 2 ? (1.0 - centroid) - centroid : ((1.0 - centroid) - centroid) - centroid;
    static constexpr double shape_value(int j) { return j < dim ? centroid : last; }
};

// Corner i of an element (or boundary piece) whose node ids are `nodes`, in a
// table holding `stride` coordinates per node.
template <class index_type>
struct p1_table_corners {
    double const* coordinates;
    index_type const* nodes;
    int stride;
    double operator()(int i, int k) const
    {
        return coordinates[static_cast<std::size_t>(nodes[i]) * static_cast<std::size_t>(stride) +
                           static_cast<std::size_t>(k)];
    }
};

namespace p1_detail {

inline void cross(double const* a, double const* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// e[i] = p_i - p_last.
template <int dim, class corner_type>
[[gnu::always_inline]] inline void edges(corner_type const& corner, double (&e)[dim][dim])
{
    for (int i = 0; i < dim; ++i)
        for (int k = 0; k < dim; ++k) e[i][k] = corner(i, k) - corner(dim, k);
}

}  // namespace p1_detail

// One element: det J (signed, see above), its shape-function gradients, and
// its matrix and load. Built on the stack from the corners; nothing else is
// kept, so a caller can make one per element and row.
template <int dim>
class p1_simplex {
public:
    static constexpr int n = dim + 1;

    // Forced inline: GCC otherwise calls the constructor out of line from
    // poisson-mpi's row loop, which made its assembly a quarter slower.
    template <class corner_type>
    [[gnu::always_inline]] inline explicit p1_simplex(corner_type const& corner);

    double det() const { return det_J; }
    // Component k of grad N_i.
    double gradient(int i, int k) const { return g[i][k] / det_J; }
    // Row j of the element matrix, K_jk = D w det J (grad N_j . grad N_k) =
    // (D w / det J) (g_j . g_k). Entries start from +0.0, as an accumulator
    // would: an exact zero is never -0.
    [[gnu::always_inline]] inline void stiffness_row(double diffusivity, int j, double (&row)[n]) const;
    // Entry j of the element load, f_j = s N_j(centroid) w det J, which is
    // s |T| / (dim + 1) with the sign of det J.
    [[gnu::always_inline]] inline double load(double source, int j) const;
    // The heat flux q = -D grad u of the nodal values u (local node order),
    // constant over the element.
    void flux(double diffusivity, double const* u, double (&q)[dim]) const;

private:
    double det_J;
    double g[n][dim];  // det J x grad N_i, the adjugate's rows: no division until a term needs one
};

template <int dim>
template <class corner_type>
p1_simplex<dim>::p1_simplex(corner_type const& corner)
{
    double e[dim][dim];
    p1_detail::edges<dim>(corner, e);
    if constexpr (dim == 2) {
        det_J = e[0][0] * e[1][1] - e[0][1] * e[1][0];
        g[0][0] = e[1][1];
        g[0][1] = -e[1][0];
        g[1][0] = -e[0][1];
        g[1][1] = e[0][0];
        for (int k = 0; k < 2; ++k) g[2][k] = -(g[0][k] + g[1][k]);
    } else {
        p1_detail::cross(e[1], e[2], g[0]);
        p1_detail::cross(e[2], e[0], g[1]);
        p1_detail::cross(e[0], e[1], g[2]);
        det_J = e[0][0] * g[0][0] + e[0][1] * g[0][1] + e[0][2] * g[0][2];
        for (int k = 0; k < 3; ++k) g[3][k] = -(g[0][k] + g[1][k] + g[2][k]);
    }
}

template <int dim>
void p1_simplex<dim>::stiffness_row(double const diffusivity, int const j, double (&row)[n]) const
{
    double const scale = diffusivity * p1_reference<dim>::weight / det_J;
    for (int k = 0; k < n; ++k) {
        double dot = 0.0;
        for (int c = 0; c < dim; ++c) dot += g[j][c] * g[k][c];
        row[k] = scale * dot + 0.0;
    }
}

template <int dim>
double p1_simplex<dim>::load(double const source, int const j) const
{
    return (p1_reference<dim>::shape_value(j) * source) * (det_J * p1_reference<dim>::weight) + 0.0;
}

template <int dim>
void p1_simplex<dim>::flux(double const diffusivity, double const* u, double (&q)[dim]) const
{
    for (int k = 0; k < dim; ++k) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += g[i][k] * u[i];
        q[k] = -diffusivity * (sum / det_J) + 0.0;
    }
}

// det J alone (the compiler drops the gradients nobody reads).
template <int dim, class corner_type>
double p1_determinant(corner_type const& corner)
{
    return p1_simplex<dim>(corner).det();
}

// For a dimension known only at run time (2 or 3).
template <class corner_type>
double p1_determinant(int dim, corner_type const& corner)
{
    return dim == 2 ? p1_determinant<2>(corner) : p1_determinant<3>(corner);
}

// Length of the edge from corner 0 to corner 1 in the x-y plane (a third
// coordinate does not enter).
template <class corner_type>
double p1_edge_length(corner_type const& corner)
{
    double const dx = corner(1, 0) - corner(0, 0);
    double const dy = corner(1, 1) - corner(0, 1);
    return std::sqrt(dx * dx + dy * dy);
}

// Area (never negative) of the triangle on corners 0, 1, 2 (x y z).
template <class corner_type>
double p1_face_area(corner_type const& corner)
{
    double u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = corner(1, k) - corner(0, k);
        v[k] = corner(2, k) - corner(1, k);
    }
    p1_detail::cross(u, v, w);
    return 0.5 * std::sqrt((w[0] * w[0] + w[1] * w[1]) + w[2] * w[2]);
}

// The measure of a boundary piece of `nodes` corners: an edge's length (2),
// a face's area (3).
template <class corner_type>
double p1_facet_measure(corner_type const& corner, int nodes)
{
    return nodes == 2 ? p1_edge_length(corner) : p1_face_area(corner);
}

// Each node's share of a constant value over a boundary piece of `measure`
// with `nodes` nodes (2: edge, 3: face): value x measure / nodes. A Neumann
// value's load, and with value h u_inf the convection load.
inline double p1_boundary_share(double value, double measure, int nodes)
{
    return (value * measure) / static_cast<double>(nodes);
}

// Entry (i, j) of the convection matrix h x integral of Ni Nj over the
// piece, exactly h measure (1 + delta_ij) / (nodes (nodes + 1)): h L/6
// [[2,1],[1,2]] on an edge, h A/12 (1 + delta_ij) on a face.
inline double p1_convection_entry(double h, double measure, int nodes, bool diagonal)
{
    double const off_diagonal = (h * measure) / static_cast<double>(nodes * (nodes + 1));
    return diagonal ? off_diagonal * 2.0 : off_diagonal;
}

// The same terms as the console's record classes hold them.
Eigen::RowVectorXd p1_neumann_load(double value, double measure, int nodes);
Eigen::MatrixXd p1_convection_matrix(double h, double measure, int nodes);
Eigen::RowVectorXd p1_convection_load(double h, double ambient, double measure, int nodes);
