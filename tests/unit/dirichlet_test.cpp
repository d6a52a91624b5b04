// Dirichlet conditions: the Lagrange system (size n+m, only the structural
// coupling entries), the row substitution (f(r) - g K(r,node), identity rows,
// inserted diagonals), one condition per node however often it is listed,
// and the fallback for an unknown method number.
#include "system/solver_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Tells an entry that is stored with value 0 from one that is absent; coeff() returns 0 for both.
// The matrix is column-major, so the iterator walks one column and the row is compared.
bool stored(Eigen::SparseMatrix<double> const& K, Eigen::Index row, Eigen::Index column)
{
    for (Eigen::SparseMatrix<double>::InnerIterator it(K, column); it; ++it)
        if (it.row() == row) return true;
    return false;
}

// One triangle (0,0), (1,0), (0,1) with D = 1 and s = 6: a 3-node system
// whose K(1,2) is a stored zero. n is the node count handed to the solver.
struct one_triangle {
    // Declared before the solver and so destroyed after it: the pointers handed to the assembly
    // stay valid for the solver's whole life.
    element_list elements;
    solver_class solver;
    // Dense copies taken before any condition is applied. The tests compare against them, since
    // the solver's own K and f are changed by the Dirichlet step.
    Eigen::MatrixXd K, f;  // as assembled
    // A count above 3 adds nodes that no element touches: with n = 4, row and column 3 of K get no
    // contribution.
    explicit one_triangle(int n = 3)
    {
        mesh m;
        m.coordinates = rows({{0, 0}, {1, 0}, {0, 1}});
        m.connectivity = rows({{0, 1, 2}});
        elements = computed_elements(m, 1.0, 6.0);
        solver.assembly_global_K_and_f(elements.pointers, n);
        K = Eigen::MatrixXd(solver.get_global_K());
        f = solver.get_global_f();
    }
};

}  // namespace

TEST(Lagrange, OneConditionAddsOneRowAndColumnWithOnlyItsUnitEntries)
{
    one_triangle t;
    t.solver.apply_dirichlet_bc_lagrange(rows({{0, 5}}), 3);
    Eigen::SparseMatrix<double> const K = t.solver.get_global_K();
    ASSERT_EQ(K.rows(), 4);
    ASSERT_EQ(K.cols(), 4);
    // The 9 are all positions of the 3 by 3 element matrix, the stored zero K(1,2) included, as
    // nonZeros() counts stored entries whatever their value. The 2 are the coupling entries, so an
    // explicit zero anywhere in the new row or column would raise the sum.
    EXPECT_EQ(K.nonZeros(), 9 + 2);
    EXPECT_TRUE(stored(K, 3, 0));
    EXPECT_TRUE(stored(K, 0, 3));
    EXPECT_EQ(K.coeff(3, 0), 1.0);
    EXPECT_EQ(K.coeff(0, 3), 1.0);
    for (int other : {1, 2}) {
        EXPECT_FALSE(stored(K, 3, other));
        EXPECT_FALSE(stored(K, other, 3));
    }
    EXPECT_FALSE(stored(K, 3, 3));
    EXPECT_EQ(Eigen::MatrixXd(K).topLeftCorner(3, 3), t.K);
    Eigen::MatrixXd const f = t.solver.get_global_f();
    ASSERT_EQ(f.rows(), 4);
    EXPECT_EQ(f.topRows(3), t.f);
    EXPECT_EQ(f(3, 0), 5.0);
}

// Condition k takes row and column n + k in table order, not in node order: node 2 is listed first
// and gets index 3, node 0 gets index 4.
TEST(Lagrange, ConditionsKeepTheirTableOrder)
{
    one_triangle t;
    t.solver.apply_dirichlet_bc_lagrange(rows({{2, -1}, {0, 4}}), 3);
    Eigen::SparseMatrix<double> const K = t.solver.get_global_K();
    ASSERT_EQ(K.rows(), 5);
    EXPECT_EQ(K.nonZeros(), 9 + 4);
    EXPECT_EQ(K.coeff(3, 2), 1.0);
    EXPECT_EQ(K.coeff(2, 3), 1.0);
    EXPECT_EQ(K.coeff(4, 0), 1.0);
    EXPECT_EQ(K.coeff(0, 4), 1.0);
    EXPECT_EQ(t.solver.get_global_f()(3, 0), -1.0);
    EXPECT_EQ(t.solver.get_global_f()(4, 0), 4.0);
}

TEST(RowSubstitution, ConstrainedRowAndColumnBecomeIdentityAndTheColumnMovesToTheRightHandSide)
{
    one_triangle t;
    t.solver.apply_dirichlet_bc_row_substitution(rows({{0, 5}}), 3);
    Eigen::MatrixXd const K = Eigen::MatrixXd(t.solver.get_global_K());
    Eigen::MatrixXd const f = t.solver.get_global_f();
    ASSERT_EQ(K.rows(), 3);
    ASSERT_EQ(f.rows(), 3);
    // The expected matrix comes from the assembled one. Clearing the column as well as the row
    // keeps K symmetric.
    Eigen::MatrixXd expected_K = t.K;
    expected_K.row(0).setZero();
    expected_K.col(0).setZero();
    expected_K(0, 0) = 1;
    EXPECT_EQ(K, expected_K);
    EXPECT_EQ(f(0, 0), 5.0);
    // Needs the values of column 0 from before it is cleared. With the usual linear-element values
    // f(1) = 1 and K(1,0) = -1/2, the result is 1 + 5/2 = 3.5.
    for (int r : {1, 2}) EXPECT_EQ(f(r, 0), t.f(r, 0) - 5.0 * t.K(r, 0)) << "row " << r;
}

// If f(0) were set to 5 before the column of node 1 is subtracted, that subtraction would spoil
// it: with K(0,1) = -1/2 it would end as 5 - (-2)(-1/2) = 4. The prescribed values must be written
// last.
TEST(RowSubstitution, EveryConditionIsSubtractedBeforeTheRowsAreSet)
{
    one_triangle t;
    t.solver.apply_dirichlet_bc_row_substitution(rows({{0, 5}, {1, -2}}), 3);
    Eigen::MatrixXd const f = t.solver.get_global_f();
    EXPECT_EQ(f(0, 0), 5.0);
    EXPECT_EQ(f(1, 0), -2.0);
    // Compared with a tolerance of a few units in the last place, because the order of the two
    // subtractions may change the rounding.
    EXPECT_DOUBLE_EQ(f(2, 0), t.f(2, 0) - 5.0 * t.K(2, 0) - (-2.0) * t.K(2, 1));
    Eigen::MatrixXd const K = Eigen::MatrixXd(t.solver.get_global_K());
    EXPECT_EQ(K, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, t.K(2, 2)}}));
}

// Column 3 has no entry that could be overwritten with 1. Without an inserted diagonal the row
// would stay empty and the system singular.
TEST(RowSubstitution, IsolatedConstrainedNodeGetsAnInsertedDiagonal)
{
    one_triangle t(4);  // node 3 belongs to no element
    t.solver.apply_dirichlet_bc_row_substitution(rows({{3, 7}}), 4);
    Eigen::SparseMatrix<double> const K = t.solver.get_global_K();
    EXPECT_TRUE(stored(K, 3, 3));
    EXPECT_EQ(K.coeff(3, 3), 1.0);
    EXPECT_EQ(Eigen::MatrixXd(K).topLeftCorner(3, 3), t.K.topLeftCorner(3, 3));
    EXPECT_EQ(t.solver.get_global_f()(3, 0), 7.0);
    EXPECT_EQ(t.solver.get_global_f().topRows(3), t.f.topRows(3));
}

TEST(RowSubstitution, IsolatedConstrainedNodeIsSolvedToItsValue)
{
    one_triangle t(4);
    // The condition on node 0 is needed as well: the triangle alone fixes its solution only up to
    // a constant, which would make the system singular whatever happens to node 3.
    t.solver.apply_dirichlet_bc_row_substitution(rows({{0, 1}, {3, 7}}), 4);
    int iterations = 0;
    double error = -1;
    solver_step_report const report = t.solver.solve_linear_system(5, iterations, error);
    EXPECT_EQ(t.solver.get_solution()(3, 0), 7.0);
    EXPECT_EQ(report.warning, "");
}

// With no conditions, the Lagrange method must not add any row either, so K stays 3 by 3 for both
// methods.
TEST(DirichletTable, EmptyTableLeavesTheSystemUnchanged)
{
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        one_triangle t;
        t.solver.apply_dirichlet_bc(Eigen::MatrixXd(0, 2), 3, method);
        EXPECT_EQ(Eigen::MatrixXd(t.solver.get_global_K()), t.K);
        EXPECT_EQ(t.solver.get_global_f(), t.f);
    }
}

TEST(DirichletTable, DuplicateListingsAreOneConditionWithTheLastValue)
{
    struct duplicate_case {
        char const* name;
        Eigen::MatrixXd table;
        // A table without duplicates that must give the identical system. In the third case node 0
        // keeps the place of its first listing but takes the last value, 5, which matters for
        // Lagrange, where the place decides the row.
        Eigen::MatrixXd same_as;
        // True only where the listings of a node disagree; repeating the same value is harmless
        // and passes silently. An id of 0.7 is cut to 0 before nodes are compared.
        bool warned;
    };
    std::vector<duplicate_case> const cases = {
        {"same value twice", rows({{0, 5}, {0, 5}}), rows({{0, 5}}), false},
        {"different values: the last holds", rows({{0, 2}, {0, 5}}), rows({{0, 5}}), true},
        {"three listings among others", rows({{0, 1}, {2, 3}, {0, 4}, {0, 5}}), rows({{0, 5}, {2, 3}}), true},
        {"ids 0.7 and 0 are the same node", rows({{0.7, 5}, {0, 5}}), rows({{0, 5}}), false},
    };
    for (auto const& c : cases) {
        for (int method : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (method == 1 ? ", Lagrange" : ", row substitution"));
            // Two separate systems, as applying a table changes K and f in place.
            one_triangle listed, single;
            std::string const warning = listed.solver.apply_dirichlet_bc(c.table, 3, method).warning;
            single.solver.apply_dirichlet_bc(c.same_as, 3, method);
            EXPECT_EQ(Eigen::MatrixXd(listed.solver.get_global_K()), Eigen::MatrixXd(single.solver.get_global_K()));
            EXPECT_EQ(listed.solver.get_global_f(), single.solver.get_global_f());
            EXPECT_EQ(!warning.empty(), c.warned) << warning;
            if (c.warned) {
                EXPECT_NE(warning.find("node 0"), std::string::npos) << warning;
            }
        }
    }
}

TEST(DirichletMethod, UnknownNumbersFallBackToLagrangeWithANotice)
{
    struct method_case {
        int method;
        char const* notice;
        // Shows which method really ran: Lagrange extends the 3 unknowns to 4 for one condition,
        // row substitution keeps 3.
        Eigen::Index size;
    };
    std::vector<method_case> const cases = {
        {1, "", 4},
        {2, "", 3},
        {0, "\nConstraint type selection not valid, applying method 1", 4},
        {3, "\nConstraint type selection not valid, applying method 1", 4},
        {-1, "\nConstraint type selection not valid, applying method 1", 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.method);
        one_triangle t;
        std::string printed;
        solver_step_report report;
        {
            // The inner block ends the capture before the expectations run, so their messages are
            // not swallowed.
            cout_capture out;
            report = t.solver.apply_dirichlet_bc(rows({{0, 5}}), 3, c.method);
            printed = out.text();
        }
        EXPECT_EQ(printed, "") << "the caller prints the notice";
        EXPECT_EQ(report.notice, c.notice);
        EXPECT_EQ(t.solver.get_global_K().rows(), c.size);
        EXPECT_EQ(t.solver.get_global_f().rows(), c.size);
    }
}

TEST(DirichletMethod, BothMethodsKeepTheMatrixSymmetric)
{
    mesh const m = triangle_grid(3, 2);
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        element_list elements = computed_elements(m, 1.5, 1.0);
        solver_class solver;
        auto const n = static_cast<int>(m.coordinates.rows());
        solver.assembly_global_K_and_f(elements.pointers, n);
        solver.apply_dirichlet_bc(rows({{0, 1}, {5, 2}, {11, -1}}), n, method);
        Eigen::MatrixXd const K = Eigen::MatrixXd(solver.get_global_K());
        // Exact equality, without a tolerance: both methods must write each changed entry and its
        // mirror image alike, as solvers such as CG and LDLT rely on symmetry.
        EXPECT_EQ(K, K.transpose());
    }
}
