#include "mesh/element_kind.h"

#include "mesh/element_tet_lin_class.h"
#include "mesh/element_tet_quad_class.h"
#include "mesh/element_tri_lin_class.h"
#include "mesh/element_tri_quad_class.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <cstddef>
#include <iterator>
#include <new>

namespace {

// K and f by the P1 kernel's closed form, which carries the sign of det J
// (p1_kernel.h). Row by row into the element's own matrices: no temporaries
// on the heap, and none once K and f have their size.
template <int dim>
void p1_local_system(Eigen::Ref<Eigen::MatrixXd const> const& corners, double diff, double source, Eigen::MatrixXd& K,
                     Eigen::MatrixXd& f)
{
    constexpr int n = p1_simplex<dim>::n;
    p1_simplex<dim> const simplex(corners);
    K.resize(n, n);
    f.resize(n, 1);
    double row[n];
    for (int j = 0; j < n; ++j) {
        simplex.stiffness_row(diff, j, row);
        for (int k = 0; k < n; ++k) K(j, k) = row[k];
        f(j, 0) = simplex.load(source, j);
    }
}

template <class kind_class>
std::unique_ptr<general_element_class> make_kind()
{
    return std::make_unique<kind_class>();
}

template <class kind_class>
general_element_class* make_kind_at(void* place)
{
    static_assert(alignof(kind_class) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the pipeline's block aligns for it");
    return new (place) kind_class();
}

// The linear kinds come first: they are the kinds of their dimension.
element_kind const kinds[] = {
    {5,                         // type code
     2,                         // dimension
     3,                         // nodes per element
     3,                         // vertices
     2,                         // nodes per facet
     3,                         // facets
     {{1, 2}, {2, 0}, {0, 1}},  // facet j opposite node j
     "VTK_TRIANGLE",
     "Triangle",
     "XY",
     "triangle",
     "triangles",
     "edge",
     "edges",
     "area",
     "x y",
     p1_local_system<2>,
     make_kind<element_tri_lin_class>,
     make_kind_at<element_tri_lin_class>,
     sizeof(element_tri_lin_class)},
    {10,                                            // type code
     3,                                             // dimension
     4,                                             // nodes per element
     4,                                             // vertices
     3,                                             // nodes per facet
     4,                                             // facets
     {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}},  // facet j opposite node j
     "VTK_TETRA",
     "Tetrahedron",
     "XYZ",
     "tetrahedron",
     "tetrahedra",
     "face",
     "faces",
     "volume",
     "x y z",
     p1_local_system<3>,
     make_kind<element_tet_lin_class>,
     make_kind_at<element_tet_lin_class>,
     sizeof(element_tet_lin_class)},
    {22,                                 // type code
     2,                                  // dimension
     6,                                  // nodes per element
     3,                                  // vertices
     3,                                  // nodes per facet
     3,                                  // facets
     {{1, 2, 4}, {2, 0, 5}, {0, 1, 3}},  // facet j opposite node j: its vertices, then its edge node
     "VTK_QUADRATIC_TRIANGLE",
     "Triangle_6",
     "XY",
     "quadratic triangle",
     "quadratic triangles",
     "edge",
     "edges",
     "area",
     "x y",
     p2_local_system<2>,
     make_kind<element_tri_quad_class>,
     make_kind_at<element_tri_quad_class>,
     sizeof(element_tri_quad_class)},
    {24,  // type code
     3,   // dimension
     10,  // nodes per element
     4,   // vertices
     6,   // nodes per facet
     4,   // facets
     // facet j opposite node j: its vertices a, b, c, then the edge nodes of (a,b), (b,c), (c,a)
     {{1, 2, 3, 5, 9, 8}, {0, 3, 2, 7, 9, 6}, {0, 1, 3, 4, 8, 7}, {0, 2, 1, 6, 5, 4}},
     "VTK_QUADRATIC_TETRA",
     "Tetrahedron_10",
     "XYZ",
     "quadratic tetrahedron",
     "quadratic tetrahedra",
     "face",
     "faces",
     "volume",
     "x y z",
     p2_local_system<3>,
     make_kind<element_tet_quad_class>,
     make_kind_at<element_tet_quad_class>,
     sizeof(element_tet_quad_class)},
};

}  // namespace

element_kind_rows element_kinds() { return {std::begin(kinds), std::end(kinds)}; }

element_kind const* element_kind_of(int type_code)
{
    for (element_kind const& kind : kinds)
        if (kind.type_code == type_code) return &kind;
    return nullptr;
}

element_kind const& element_kind_of_dimension(int dim)
{
    for (element_kind const& kind : kinds)
        if (kind.dim == dim) return kind;
    return kinds[0];
}

element_kind const& element_kind_of_columns(int dim, int columns)
{
    for (element_kind const& kind : kinds)
        if (kind.dim == dim && kind.nodes_per_element == columns) return kind;
    return element_kind_of_dimension(dim);
}
