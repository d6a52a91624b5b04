// Element stiffness matrices and load vectors of the two element kinds:
// exact values with the signed Jacobian, the shape values, recomputation
// and the kind data.
#include "mesh/element_kind.h"
#include "mesh/element_tet_lin_class.h"
#include "mesh/element_tet_quad_class.h"
#include "mesh/element_tri_lin_class.h"
#include "mesh/element_tri_quad_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

// This is one sixth, the volume of the reference tetrahedron. With det J = 1, an entry of K is
// this weight times the dot product of two shape gradients.
double const w = 0.16666666666666666;  // the tetrahedron's quadrature weight

// The expected K and f hold for diffusivity 1 and source 1; the name labels a failure through
// SCOPED_TRACE.
struct element_case {
    char const* name;
    Eigen::MatrixXd coordinates;
    Eigen::MatrixXd K;
    Eigen::MatrixXd f;
};

// Other tests pick entries 0 and 2 by index, so the order must stay. Swapping two nodes of the
// triangle turns det J from 1 to -1 and omega from 0.5 to -0.5, which flips every sign in K and f.
// In the first tetrahedron the origin is node 3 with gradient (-1, -1, -1), so its diagonal entry
// is 3w = 0.5, and each load entry is w / 4.
std::vector<element_case> const exact_cases = {
    {"counter-clockwise right triangle", rows({{0, 0}, {1, 0}, {0, 1}}),
     rows({{1, -0.5, -0.5}, {-0.5, 0.5, 0}, {-0.5, 0, 0.5}}),
     rows({{0.16666666666666666}, {0.16666666666666666}, {0.1666666666666667}})},
    {"clockwise right triangle", rows({{0, 0}, {0, 1}, {1, 0}}), rows({{-1, 0.5, 0.5}, {0.5, -0.5, 0}, {0.5, 0, -0.5}}),
     rows({{-0.16666666666666666}, {-0.16666666666666666}, {-0.1666666666666667}})},
    {"tetrahedron with identity Jacobian", rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}),
     rows({{w, 0, 0, -w}, {0, w, 0, -w}, {0, 0, w, -w}, {-w, -w, -w, 0.5}}),
     rows({{0.25 * w}, {0.25 * w}, {0.25 * w}, {0.25 * w}})},
    {"positively oriented tetrahedron gives negated K and f", rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
     rows({{-0.5, w, w, w}, {w, -w, 0, 0}, {w, 0, -w, 0}, {w, 0, 0, -w}}),
     rows({{-0.25 * w}, {-0.25 * w}, {-0.25 * w}, {-0.25 * w}})},
};

// Gives the node numbers 0 to count - 1 as doubles, for example 0, 1, 2 for a triangle. The
// expected K and f depend on the coordinates and not on these numbers.
Eigen::VectorXd ids(Eigen::Index count) { return Eigen::VectorXd::LinSpaced(count, 0, double(count - 1)); }

}  // namespace

TEST(ElementSystem, ExactValuesWithUnitDiffusivityAndSource)
{
    for (auto const& c : exact_cases) {
        SCOPED_TRACE(c.name);
        auto const element = computed_element(c.coordinates, ids(c.coordinates.rows()), 1.0, 1.0);
        // Declaring MatrixXd rather than auto makes K and f plain matrices of their own, whatever
        // the getters return.
        Eigen::MatrixXd const K = element->get_local_K(), f = element->get_local_f();
        // The sizes are asserted first, since the loops below index the expected matrices with the
        // bounds of the computed ones.
        ASSERT_EQ(K.rows(), c.K.rows());
        ASSERT_EQ(K.cols(), c.K.cols());
        ASSERT_EQ(f.rows(), c.f.rows());
        ASSERT_EQ(f.cols(), 1);
        for (Eigen::Index i = 0; i < K.rows(); ++i) {
            // Comparison is exact, without a tolerance, so a change in the order of the arithmetic
            // that moves the last bit of an entry fails here.
            for (Eigen::Index j = 0; j < K.cols(); ++j) EXPECT_EQ(K(i, j), c.K(i, j)) << "K(" << i << "," << j << ")";
            EXPECT_EQ(f(i, 0), c.f(i, 0)) << "f(" << i << ")";
        }
    }
}

TEST(ElementSystem, TetrahedronLastDiagonalIsThreeOmegaExactlyHalf)
{
    auto const element = computed_element(exact_cases[2].coordinates, ids(4), 1.0, 1.0);
    // Node 2 has the gradient (0, 0, 1), so its diagonal entry is a single w. Node 3 adds three
    // such terms, and that sum must round to 0.5 exactly.
    EXPECT_EQ(element->get_local_K()(2, 2), w);  // z-derivatives alone
    EXPECT_EQ(element->get_local_K()(3, 3), 0.5);
}

TEST(ElementSystem, TriangleShapeValuesSumToOneWithTheThirdTwoUlpsAbove)
{
    // det J = 2, so omega = 1 and f holds the shape values themselves.
    auto const element = computed_element(rows({{0, 0}, {2, 0}, {0, 1}}), ids(3), 1.0, 1.0);
    // The third value is what 1 - 1/3 - 1/3 gives in double arithmetic from left to right: 1 - 1/3
    // rounds upwards, and the excess stays in the last difference.
    Eigen::MatrixXd const f = element->get_local_f();
    EXPECT_EQ(f(0, 0), 0.3333333333333333);
    EXPECT_EQ(f(1, 0), 0.3333333333333333);
    EXPECT_EQ(f(2, 0), 0.3333333333333334);
    // Doubles between 0.25 and 0.5 are 2^-54 apart, so two steps up from the first value are about
    // 1.1e-16. This pins the gap itself, apart from the decimal literals above.
    EXPECT_EQ(std::nextafter(std::nextafter(f(0, 0), 1.0), 1.0), f(2, 0));
}

TEST(ElementSystem, DiffusivityScalesKAndSourceScalesF)
{
    auto const unit = computed_element(exact_cases[0].coordinates, ids(3), 1.0, 1.0);
    // Factors of 4 and -2 are powers of two, so scaling is free of rounding and exact equality is
    // fair. Giving them different values also shows that K ignores the source and f ignores the
    // diffusivity.
    auto const scaled = computed_element(exact_cases[0].coordinates, ids(3), 4.0, -2.0);
    EXPECT_EQ(scaled->get_local_K(), 4.0 * unit->get_local_K());
    EXPECT_EQ(scaled->get_local_f(), -2.0 * unit->get_local_f());
}

TEST(ElementSystem, RecomputingGivesTheSameKAndF)
{
    for (auto const& c : exact_cases) {
        SCOPED_TRACE(c.name);
        auto const element = computed_element(c.coordinates, ids(c.coordinates.rows()), 1.5, 0.7);
        // These are copies taken before the second computation. If that one added to the old
        // matrices instead of starting from zero, each nonzero entry would come out doubled.
        Eigen::MatrixXd const K = element->get_local_K(), f = element->get_local_f();
        element->compute_local_K_and_f();
        EXPECT_EQ(element->get_local_K(), K);
        EXPECT_EQ(element->get_local_f(), f);
    }
}

TEST(ElementSystem, SettersAfterComputingChangeNothingUntilTheNextComputation)
{
    auto const element = computed_element(exact_cases[0].coordinates, ids(3), 1.0, 1.0);
    Eigen::MatrixXd const K = element->get_local_K(), f = element->get_local_f();
    // The setters only store their value; K and f keep the result of the last computation until
    // compute_local_K_and_f runs again.
    element->set_diff(3.0);
    element->set_source(5.0);
    EXPECT_EQ(element->get_local_K(), K);
    EXPECT_EQ(element->get_local_f(), f);
    element->compute_local_K_and_f();
    // K holds only 1, 0.5, -0.5 and 0 here, so the product with 3 is exact.
    EXPECT_EQ(element->get_local_K(), 3.0 * K);
    EXPECT_EQ(element->get_local_f(), 5.0 * f);
}

TEST(ElementSystem, CollinearTriangleGivesNonFiniteKAndZeroF)
{
    // Three points on a line give det J = 0. The gradients need the inverse of J and become
    // non-finite, which spreads into K, while f is only omega times the shape values and so is
    // zero.
    auto const element = computed_element(rows({{0, 0}, {1, 0}, {2, 0}}), ids(3), 1.0, 1.0);
    EXPECT_FALSE(element->get_local_K().allFinite());
    EXPECT_EQ(element->get_local_f(), Eigen::MatrixXd::Zero(3, 1));
}

TEST(ElementKind, ReferenceDataAndEmptyResultsBeforeComputing)
{
    // dim and nodes are doubles to match the getters' results; paraview_type is the VTK cell type,
    // such as 5 for a triangle and 10 for a tetrahedron.
    struct kind_case {
        char const* name;
        std::unique_ptr<general_element_class> element;
        double dim, nodes;
        int paraview_type;
    };
    // A plain array is used because the unique_ptr member makes a case move-only, and a vector
    // cannot be filled from an initializer list of such cases.
    kind_case cases[] = {
        {"triangle", std::make_unique<element_tri_lin_class>(), 2.0, 3.0, 5},
        {"tetrahedron", std::make_unique<element_tet_lin_class>(), 3.0, 4.0, 10},
        {"quadratic triangle", std::make_unique<element_tri_quad_class>(), 2.0, 6.0, 22},
        {"quadratic tetrahedron", std::make_unique<element_tet_quad_class>(), 3.0, 10.0, 24},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.element->get_dim(), c.dim);
        EXPECT_EQ(c.element->get_nodes_per_element(), c.nodes);
        EXPECT_EQ(c.element->get_paraview_type(), c.paraview_type);
        // Before any setter or computation the connectivity is empty and K and f are 0 x 0, not
        // matrices of zeros in the element's size.
        EXPECT_EQ(c.element->get_local_conectivity().size(), 0);
        EXPECT_EQ(c.element->get_local_K().rows(), 0);
        EXPECT_EQ(c.element->get_local_K().cols(), 0);
        EXPECT_EQ(c.element->get_local_f().rows(), 0);
        EXPECT_EQ(c.element->get_local_f().cols(), 0);
    }
}

TEST(ElementKind, ConnectivityIsCopiedWholeWhateverItsLength)
{
    element_tri_lin_class element;
    // Four numbers for a three-node element: the setter keeps the length it is given and does not
    // cut it to the kind's node count.
    Eigen::VectorXd conn = vec({4, 5, 9, 11});
    element.set_local_conectivity(conn);
    // Changing the source afterwards would show through if the element kept a reference to it.
    conn(0) = 99;
    EXPECT_EQ(element.get_local_conectivity(), vec({4, 5, 9, 11}));
}

// The connectivity and coordinates share the kind's inline room, and what
// does not fit it lives elsewhere: whatever the order and sizes of the
// setters, each reads back as it was given and the kernel sees the
// coordinates given last.
TEST(ElementKind, ConnectivityAndCoordinatesKeepWhatWasSetWhateverTheSizes)
{
    // The wide version has the triangle's x and y and a third column of 7, 8, 9, so columns kept
    // by mistake from an earlier, larger matrix would be noticed.
    Eigen::MatrixXd const triangle = exact_cases[0].coordinates, wide = rows({{0, 0, 7}, {1, 0, 8}, {0, 1, 9}});
    struct step {
        bool coordinates;  // else the connectivity
        Eigen::MatrixXd value;
    };
    struct sequence_case {
        char const* name;
        std::vector<step> steps;
    };
    // Each sequence must end with the plain triangle as its last coordinates and 4, 5, 9 or a
    // longer list as its connectivity, because the K and f checked after the steps are those of
    // that triangle.
    std::vector<sequence_case> const cases = {
        {"both within the kind's room", {{false, vec({4, 5, 9})}, {true, triangle}}},
        {"coordinates first", {{true, triangle}, {false, vec({4, 5, 9})}}},
        {"a longer connectivity", {{true, triangle}, {false, vec({4, 5, 9, 11, 12})}}},
        {"longer, then shorter again", {{false, vec({1, 2, 3, 4})}, {true, triangle}, {false, vec({4, 5, 9})}}},
        {"wider coordinates, then the kind's", {{false, vec({4, 5, 9})}, {true, wide}, {true, triangle}}},
        {"a shorter connectivity", {{true, triangle}, {false, vec({7})}, {false, vec({4, 5, 9})}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        element_tri_lin_class element;
        // These two mirror what was set last. Both start empty, so after the first step the part
        // not yet set is expected to be empty as well.
        Eigen::VectorXd conn;
        Eigen::MatrixXd coordinates;
        for (step const& s : c.steps) {
            if (s.coordinates) {
                coordinates = s.value;
                element.set_local_coordinates(coordinates);
            } else {
                // The connectivity is stored in a step as a one-column matrix, and taking column 0
                // makes it a vector again.
                conn = s.value.col(0);
                element.set_local_conectivity(conn);
            }
            EXPECT_EQ(element.get_local_conectivity(), conn);
            // Eigen compares two matrices only when their dimensions agree, so the sizes are
            // asserted before the values.
            ASSERT_EQ(element.get_local_coordinates().rows(), coordinates.rows());
            ASSERT_EQ(element.get_local_coordinates().cols(), coordinates.cols());
            EXPECT_EQ(element.get_local_coordinates(), coordinates);
        }
        element.set_diff(1.0);
        element.set_source(1.0);
        element.compute_local_K_and_f();
        EXPECT_EQ(element.get_local_K(), exact_cases[0].K);
        EXPECT_EQ(element.get_local_f(), exact_cases[0].f);
        // Releasing must leave K and f empty without touching the coordinates, which may share
        // storage with the connectivity.
        element.release_local_system();
        EXPECT_EQ(element.get_local_K().size(), 0);
        EXPECT_EQ(element.get_local_f().size(), 0);
        EXPECT_EQ(element.get_local_coordinates(), coordinates);  // freeing K and f keeps the rest
    }
}

TEST(ElementKind, EachRowMakesElementsOfItsOwnKind)
{
    // The loop variable has to be a reference: the checks below compare addresses with rows of the
    // table, and a copy would have an address of its own.
    for (element_kind const& kind : element_kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(element_kind_of(kind.type_code), &kind);
        // The kind of a dimension is its linear one.
        bool const linear = kind.nodes_per_element == kind.vertices;
        // Looking up a dimension must give the row whose nodes are all vertices: for dimension 2
        // the three-node triangle matches and the six-node one does not.
        EXPECT_EQ(&element_kind_of_dimension(kind.dim) == &kind, linear);
        auto const element = kind.make();
        EXPECT_EQ(element->get_dim(), kind.dim);
        EXPECT_EQ(element->get_nodes_per_element(), kind.nodes_per_element);
        EXPECT_EQ(element->get_paraview_type(), kind.type_code);
    }
    // Codes without a row give null, including 23 and 25, which lie right beside the quadratic
    // kinds 22 and 24.
    for (int code : {0, 3, 4, 9, 23, 25}) EXPECT_EQ(element_kind_of(code), nullptr) << code;
}

TEST(ElementKind, ReferenceFacetsAreTheSimplexBoundary)
{
    // A simplex's facets are its vertex sets that leave out one vertex, each once.
    for (element_kind const& kind : element_kinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_EQ(kind.facet_count, kind.vertices);
        bool const quadratic = kind.nodes_per_element > kind.vertices;
        // A quadratic facet has its dim vertices plus one node per edge: 2 + 1 = 3 on a triangle's
        // side and 3 + 3 = 6 on a tetrahedron's face.
        ASSERT_EQ(kind.nodes_per_facet, quadratic ? kind.dim * (kind.dim + 1) / 2 : kind.dim);
        std::set<std::set<int>> facets;
        for (int f = 0; f < kind.facet_count; ++f) {
            // The first dim entries of a facet are its vertices. Putting them in a set merges
            // repeated ones, which the size check on the next line then catches.
            std::set<int> const nodes(kind.facets[f], kind.facets[f] + kind.dim);
            EXPECT_EQ(static_cast<int>(nodes.size()), kind.dim);
            // After the vertices a, b (, c): the element's edge nodes of (a, b) (, (b, c), (c, a)).
            int const pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
            // Linear kinds skip this loop. Otherwise it runs once for a side in 2D and three times
            // for a face in 3D, where the modulo in the next line closes the ring with the edge
            // (c, a).
            for (int e = 0; quadratic && e < kind.nodes_per_facet - kind.dim; ++e) {
                int const a = kind.facets[f][e], b = kind.facets[f][(e + 1) % kind.dim];
                // Stays at -1, which no table entry should equal, if the two vertices form none of
                // the element's edges.
                int node = -1;
                // Only the first edges of the list belong to the kind: 3 for a triangle, 6 for a
                // tetrahedron. The pairs are compared in sorted form, so direction does not
                // matter. For the tetrahedron's edge (3, 1), k is 4 and the node is 4 + 4 = 8.
                for (int k = 0; k < kind.nodes_per_element - kind.vertices; ++k)
                    if (std::minmax(a, b) == std::minmax(pairs[k][0], pairs[k][1])) node = kind.vertices + k;
                EXPECT_EQ(kind.facets[f][kind.dim + e], node) << "facet " << f << ", edge " << a << "-" << b;
            }
            // This fixes the numbering too: facet f leaves out vertex f, so facet 0 of a triangle
            // joins vertices 1 and 2.
            EXPECT_EQ(nodes.count(f), 0u) << "facet " << f << " is the one opposite node " << f;
            for (int node : nodes) EXPECT_LT(node, kind.vertices);
            facets.insert(nodes);
        }
        // The outer set drops facets with equal vertices, so a full count means that all of them
        // differ.
        EXPECT_EQ(static_cast<int>(facets.size()), kind.facet_count);
    }
}
