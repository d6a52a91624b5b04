// Global assembly: shared entries summed, every element pair stored (zeros
// included), and the Neumann loads added by record count.
#include "mesh/line_neumann_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "system/solver_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Tells a stored zero from an absent entry, which coeff() cannot do because it returns 0 for both.
// The matrix is column-major, so the iterator walks one column and the row is compared.
bool stored(Eigen::SparseMatrix<double> const& K, Eigen::Index row, Eigen::Index column)
{
    for (Eigen::SparseMatrix<double>::InnerIterator it(K, column); it; ++it)
        if (it.row() == row) return true;
    return false;
}

// The unit square as triangles (0,1,2) and (0,2,3): right angles at nodes 1
// and 3, so the pair 0-2 of the shared edge sums two zeros.
mesh two_triangles()
{
    mesh m;
    m.coordinates = rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    m.connectivity = rows({{0, 1, 2}, {0, 2, 3}});
    return m;
}

}  // namespace

TEST(Assembly, SharedEdgeEntriesAreTheSumsOfBothElements)
{
    element_list elements = computed_elements(two_triangles(), 1.0, 6.0);
    solver_class solver;
    solver.assembly_global_K_and_f(elements.pointers, 4);
    Eigen::MatrixXd const K = Eigen::MatrixXd(solver.get_global_K());
    // Each triangle gives 1 on the diagonal at its right angle and 1/2 at its other two nodes.
    // Node 0 therefore sums 1/2 + 1/2 = 1, while node 1 gets its 1 from a single element. These
    // values are exact in binary, so K is compared without a tolerance.
    Eigen::MatrixXd const expected_K =
        rows({{1, -0.5, 0, -0.5}, {-0.5, 1, -0.5, 0}, {0, -0.5, 1, -0.5}, {-0.5, 0, -0.5, 1}});
    EXPECT_EQ(K, expected_K);
    Eigen::MatrixXd const f = solver.get_global_f();
    ASSERT_EQ(f.rows(), 4);
    ASSERT_EQ(f.cols(), 1);
    // s * area / 3 = 1 per element and node: nodes 0 and 2 belong to both.
    Eigen::MatrixXd const expected_f = rows({{2}, {1}, {2}, {1}});
    EXPECT_TRUE(f.isApprox(expected_f, 1e-15)) << f.transpose();
    // Shared nodes sum exactly the local entries, in element order.
    Eigen::MatrixXd const f0 = elements.owned[0]->get_local_f(), f1 = elements.owned[1]->get_local_f();
    // Global node 0 is local node 0 in both triangles. Global node 2 is local node 2 of (0,1,2)
    // but local node 1 of (0,2,3), hence the different local rows below.
    EXPECT_EQ(f(0, 0), f0(0, 0) + f1(0, 0));
    EXPECT_EQ(f(2, 0), f0(2, 0) + f1(1, 0));
}

TEST(Assembly, EveryNodePairOfAnElementIsStoredZerosIncluded)
{
    element_list elements = computed_elements(two_triangles(), 1.0, 0.0);
    solver_class solver;
    solver.assembly_global_K_and_f(elements.pointers, 4);
    Eigen::SparseMatrix<double> const K = solver.get_global_K();
    EXPECT_EQ(K.nonZeros(), 14);  // 4 diagonal entries and 5 edges both ways
    EXPECT_TRUE(stored(K, 0, 2));
    EXPECT_TRUE(stored(K, 2, 0));
    // The value alone would also be 0 for a missing entry, so the two stored() checks above carry
    // the test.
    EXPECT_EQ(K.coeff(0, 2), 0.0);
    // Nodes 1 and 3 are opposite corners that share no element, so no entry may exist for them.
    EXPECT_FALSE(stored(K, 1, 3));
    EXPECT_FALSE(stored(K, 3, 1));
}

// With no elements to take a size from, the 3 rows come from the node count argument alone. The
// solution stays empty because nothing has been solved.
TEST(Assembly, EmptyElementListGivesAnEmptyMatrixAndZeroRightHandSide)
{
    std::vector<general_element_class*> none;
    solver_class solver;
    solver.assembly_global_K_and_f(none, 3);
    EXPECT_EQ(solver.get_global_K().rows(), 3);
    EXPECT_EQ(solver.get_global_K().cols(), 3);
    EXPECT_EQ(solver.get_global_K().nonZeros(), 0);
    EXPECT_EQ(solver.get_global_f(), Eigen::MatrixXd::Zero(3, 1));
    EXPECT_EQ(solver.get_solution().size(), 0);
}

TEST(Assembly, NodeOfNoElementHasEmptyRowAndColumn)
{
    element_list elements = computed_elements(two_triangles(), 1.0, 1.0);
    solver_class solver;
    // Five nodes are announced but the triangles use only 0 to 3. Node 4 gets a row and a column
    // without even a stored diagonal, so the count stays at 14.
    solver.assembly_global_K_and_f(elements.pointers, 5);
    Eigen::MatrixXd const K = Eigen::MatrixXd(solver.get_global_K());
    EXPECT_EQ(K.row(4).norm(), 0.0);
    EXPECT_EQ(K.col(4).norm(), 0.0);
    EXPECT_EQ(solver.get_global_K().nonZeros(), 14);
    EXPECT_EQ(solver.get_global_f()(4, 0), 0.0);
}

TEST(Assembly, ReassemblingStartsFromScratch)
{
    element_list elements = computed_elements(two_triangles(), 1.0, 6.0);
    solver_class solver;
    solver.assembly_global_K_and_f(elements.pointers, 4);
    // A copy, taken before the constraint on node 0 changes the system; the second assembly must
    // reproduce it and return to 4 rows.
    Eigen::MatrixXd const f = solver.get_global_f();
    solver.apply_dirichlet_bc(rows({{0, 1}}), 4, 1);
    solver.assembly_global_K_and_f(elements.pointers, 4);
    EXPECT_EQ(solver.get_global_K().rows(), 4);
    EXPECT_EQ(solver.get_global_f(), f);
}

namespace {

// For load 5 the value is 10, and 10 * length 1 / 2 gives 5 per end. The coordinates are fixed
// whatever the node ids, so the ids only choose the global rows. They are doubles so that a case
// can pass fractional ids.
line_neumann_bc_class edge(std::vector<double> const& nodes, double load)
{
    // A unit edge with value 2 * load puts load on each end.
    line_neumann_bc_class record;
    record.set_nodes(rows({nodes}));
    record.set_value(2 * load);
    record.set_coordinates(rows({{0, 0}, {1, 0}}));
    record.compute_contribution();
    // The contribution is computed last, once the value and coordinates it depends on are set.
    return record;
}

// For load 1 the value is -6, and 6 * (1/2) / 3 = 1 per corner. The minus sign is needed because a
// face's value enters f with the opposite sign to an edge's.
surf_tri_neumann_bc_class face(std::vector<double> const& nodes, double load)
{
    // A face of area 1/2 with value -6 * load puts load on each corner.
    surf_tri_neumann_bc_class record;
    record.set_nodes(rows({nodes}));
    record.set_value(-6 * load);
    record.set_coordinates(rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    record.compute_contribution();
    return record;
}

Eigen::MatrixXd loads_after(std::vector<line_neumann_bc_class> edges, int edge_count,
                            std::vector<surf_tri_neumann_bc_class> faces, int face_count)
{
    std::vector<general_element_class*> none;
    solver_class solver;
    // Assembling no elements sizes f to 4 zero rows, so what is returned is the Neumann loads
    // alone. It has to come before the loads are applied.
    solver.assembly_global_K_and_f(none, 4);
    solver.apply_line_neumann_bc(edges, edge_count);
    solver.apply_surf_neumann_bc(faces, face_count);
    return solver.get_global_f();
}

}  // namespace

TEST(NeumannLoads, CountDecidesHowManyRecordsAreRead)
{
    struct load_case {
        char const* name;
        std::vector<line_neumann_bc_class> edges;
        int edge_count;
        std::vector<surf_tri_neumann_bc_class> faces;
        int face_count;
        std::vector<double> f;
    };
    // In the case with faces and edges together, row 0 gets 1 - 0.5 = 0.5, rows 1 and 2 get -0.5 +
    // 4 = 3.5, and row 3 gets 1 + 4 = 5. The repeated id 3 in the last case collects 2 + 2 = 4.
    std::vector<load_case> const cases = {
        {"count 0 reads nothing", {edge({0, 1}, 5)}, 0, {face({1, 2, 3}, 1)}, 0, {0, 0, 0, 0}},
        {"edge count 1 of 2 records", {edge({0, 1}, 5), edge({2, 3}, 1)}, 1, {}, 0, {5, 5, 0, 0}},
        {"both edges", {edge({0, 1}, 5), edge({2, 3}, 1)}, 2, {}, 0, {5, 5, 1, 1}},
        {"edges sharing a node add up", {edge({0, 1}, 5), edge({1, 2}, 1)}, 2, {}, 0, {5, 6, 1, 0}},
        {"edge with equal node ids adds both loads to one row", {edge({3, 3}, 2.5)}, 1, {}, 0, {0, 0, 0, 5}},
        {"node ids 2.9 and -0.5 address rows 2 and 0", {edge({2.9, -0.5}, 1)}, 1, {}, 0, {1, 0, 1, 0}},
        {"face count 1 of 2 records", {}, 0, {face({0, 1, 2}, -0.5), face({1, 2, 3}, 4)}, 1, {-0.5, -0.5, -0.5, 0}},
        {"faces and edges together",
         {edge({0, 3}, 1)},
         1,
         {face({0, 1, 2}, -0.5), face({1, 2, 3}, 4)},
         2,
         {0.5, 3.5, 3.5, 5}},
        {"face with a repeated node id", {}, 0, {face({3, 3, 0}, 2)}, 1, {2, 0, 0, 4}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd const f = loads_after(c.edges, c.edge_count, c.faces, c.face_count);
        // Stops the test before the loop could read past a shorter f.
        ASSERT_EQ(f.rows(), 4);
        for (Eigen::Index r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(f(r, 0), c.f[static_cast<std::size_t>(r)]) << "row " << r;
    }
}

TEST(NeumannLoads, AreAddedToTheAssembledSourceLoads)
{
    element_list elements = computed_elements(two_triangles(), 1.0, 6.0);
    solver_class solver;
    solver.assembly_global_K_and_f(elements.pointers, 4);
    // Copied before the load is applied. The source loads are about 2, 1, 2, 1, so the edge raises
    // row 1 to 1.75 and row 2 to 2.75, while rows 0 and 3 must keep their exact values.
    Eigen::MatrixXd const before = solver.get_global_f();
    std::vector<line_neumann_bc_class> edges{edge({1, 2}, 0.75)};
    solver.apply_line_neumann_bc(edges, 1);
    Eigen::MatrixXd const after = solver.get_global_f();
    EXPECT_EQ(after(0, 0), before(0, 0));
    EXPECT_EQ(after(1, 0), before(1, 0) + 0.75);
    EXPECT_EQ(after(2, 0), before(2, 0) + 0.75);
    EXPECT_EQ(after(3, 0), before(3, 0));
}

TEST(Assembly, ConnectivityIdsTruncateTowardZero)
{
    mesh truncated = two_triangles();
    // Truncation turns these rows into 0, 1, 2 and 0, 2, 3, the ids of two_triangles(). Rounding
    // would turn 1.99 into 2 and 3.7 into 4, which is outside the four nodes.
    truncated.connectivity = rows({{0.4, 1.99, 2.5}, {0, 2, 3.7}});
    element_list exact = computed_elements(two_triangles(), 1.0, 6.0);
    // Computed from the whole-number ids first and given the fractional ones afterwards, so the
    // local K and f match those of the exact list and only the choice of global rows is tested.
    element_list inexact = computed_elements(two_triangles(), 1.0, 6.0);
    for (std::size_t e = 0; e < 2; ++e)
        inexact.owned[e]->set_local_conectivity(truncated.connectivity.row(static_cast<Eigen::Index>(e)).transpose());
    solver_class a, b;
    a.assembly_global_K_and_f(exact.pointers, 4);
    b.assembly_global_K_and_f(inexact.pointers, 4);
    EXPECT_EQ(Eigen::MatrixXd(a.get_global_K()), Eigen::MatrixXd(b.get_global_K()));
    EXPECT_EQ(a.get_global_f(), b.get_global_f());
}
