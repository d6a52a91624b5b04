/*
 * Assembles K and f, applies boundary records and Dirichlet conditions to them and solves for the
 * field, all on three shared members. Assembly comes first, since it lays out the pattern and
 * starts f from zero. Boundary records add to that, and the Dirichlet step follows them because it
 * rewrites or enlarges what they have summed. The solve runs one of six Eigen solvers and hands
 * its outcome to check_solution_quality, whose text becomes the report's warning.
 */
#include "system/solver_class.h"

#include "system/check_solution_quality.h"
#include "system/sum_element_triplets.h"
#include "system/unique_dirichlet_conditions.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

solver_class::solver_class() = default;
solver_class::~solver_class() = default;

std::string solver_class::assembly_global_K_and_f(std::vector<general_element_class*> const& elements, int n)
{
    return assembly_global_K_and_f(elements, n, nullptr, nullptr);
}

// The pattern from the node lists, then each element's p*p values and p
// loads added in the order of the triplet list (element, row j, column k):
// the sums of setFromTriplets, without the list.
std::string solver_class::assembly_global_K_and_f(std::vector<general_element_class*> const& elements, int n,
                                                  std::function<std::string(std::size_t)> const& prepare,
                                                  std::function<void(std::size_t)> const& done)
{
    {
        // A compact copy of the node lists: the pattern reads them many times
        // over, faster than through the element objects.
        element_blocks blocks;
        std::size_t node_count = 0;
        for (general_element_class* element : elements)
            node_count += static_cast<std::size_t>(element->get_local_conectivity().size());
        blocks.nodes.reserve(node_count);
        blocks.start.reserve(elements.size() + 1);
        for (general_element_class* element : elements) {
            auto const& conn = element->get_local_conectivity();
            for (Eigen::Index j = 0; j < conn.size(); ++j) blocks.nodes.push_back(static_cast<int>(conn(j)));
            blocks.start.push_back(blocks.nodes.size());
        }
        // A failed pattern returns before global_f is touched. On success the matrix has its
        // layout but no values yet, and the closing brace frees the compact copy before summing
        // starts.
        std::string const problem = element_pattern(blocks, n, global_K);
        if (!problem.empty()) return problem;
    }
    global_f = Eigen::MatrixXd::Zero(n, 1);
    pattern_sums sums(global_K);
    std::vector<int> nodes;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (prepare) {
            // This must run before the references below are taken, because it may make K and f.
            // Stopping here leaves entries of elements not yet reached unset, so the system is
            // unusable after a non-empty return.
            std::string const problem = prepare(e);
            if (!problem.empty()) return problem;
        }
        general_element_class const& element = *elements[e];
        auto const& conn = element.get_local_conectivity();
        Eigen::MatrixXd const& Ke = element.get_local_K();
        Eigen::MatrixXd const& fe = element.get_local_f();
        auto const p = static_cast<int>(conn.size());
        nodes.resize(static_cast<std::size_t>(p));
        for (int j = 0; j < p; ++j) nodes[static_cast<std::size_t>(j)] = static_cast<int>(conn(j));
        for (int j = 0; j < p; ++j) {
            int const row = nodes[static_cast<std::size_t>(j)];
            // Each pair is found because the pattern came from these same node lists; prepare must
            // therefore leave an element's connectivity unchanged.
            for (int k = 0; k < p; ++k) sums.add(row, nodes[static_cast<std::size_t>(k)], Ke(j, k));
            global_f(row, 0) += fe(j, 0);
        }
        if (done) done(e);
    }
    return "";
}

void solver_class::apply_line_neumann_bc(std::vector<line_neumann_bc_class> const& records, int count)
{
    apply_boundary_records(records, count);
}

void solver_class::apply_surf_neumann_bc(std::vector<surf_tri_neumann_bc_class> const& records, int count)
{
    apply_boundary_records(records, count);
}

solver_step_report solver_class::apply_dirichlet_bc(Eigen::MatrixXd const& table, int n, int method)
{
    // Method 2 keeps n unknowns. The Lagrange path adds one per condition, so the solution then
    // holds n nodal values followed by the multipliers. A number other than 1 or 2 also takes that
    // path, with a notice.
    if (method == 2) return {"", apply_dirichlet_bc_row_substitution(table, n)};
    std::string notice = method == 1 ? "" : "\nConstraint type selection not valid, applying method 1";
    return {notice, apply_dirichlet_bc_lagrange(table, n)};
}

// Only the structural non-zeros of the coupling blocks are stored: one 1 at
// (n+i, node_i) and at (node_i, n+i) per condition, so memory grows with the
// mesh and not with (conditions x nodes).
std::string solver_class::apply_dirichlet_bc_lagrange(Eigen::MatrixXd const& table, int n)
{
    auto const [conditions, disagreement] = unique_dirichlet_conditions(table, n);
    int const m = static_cast<int>(conditions.size());
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(2 * conditions.size());
    for (int i = 0; i < m; ++i) {
        triplets.emplace_back(n + i, conditions[i].first, 1.0);
        triplets.emplace_back(conditions[i].first, n + i, 1.0);
    }
    Eigen::SparseMatrix<double> coupling(n + m, n + m);
    coupling.setFromTriplets(triplets.begin(), triplets.end());
    // Both members grow before the sum, as Eigen adds only matrices of equal size; old entries
    // stay in place. With n = 3 and conditions u_0 = 5, u_2 = 7 in that order, the system becomes
    // 5 x 5 and f gets 5 at row 3 and 7 at row 4.
    global_K.conservativeResize(n + m, n + m);
    global_f.conservativeResize(n + m, 1);
    for (int i = 0; i < m; ++i) global_f(n + i, 0) = conditions[i].second;
    global_K = global_K + coupling;
    return disagreement;
}

// Equivalent to f -= g*K(:,node) per condition, then K = P*K*P with P the
// identity without the constrained diagonal, then 1 on those diagonals; but
// each step walks only the stored entries, so the cost is linear in the
// matrix size rather than (conditions x nodes).
std::string solver_class::apply_dirichlet_bc_row_substitution(Eigen::MatrixXd const& table, int n)
{
    auto const [conditions, disagreement] = unique_dirichlet_conditions(table, n);
    std::vector<char> constrained(static_cast<std::size_t>(n), 0);
    // Loads are moved while K still has its full columns. For K = [2 -1; -1 2], f = (0, 0) and u_0
    // = 3, f becomes (-6, 3) here and (3, 3) below, and K ends as [1 0; 0 2], giving u_1 = 1.5.
    for (auto const& [node, value] : conditions) {
        constrained[static_cast<std::size_t>(node)] = 1;
        for (Eigen::SparseMatrix<double>::InnerIterator it(global_K, node); it; ++it)
            global_f(it.row(), 0) -= value * it.value();
    }
    // This needs its own loop: within the first one, a later condition's column could still
    // subtract from a value already set.
    for (auto const& [node, value] : conditions) global_f(node, 0) = value;
    for (int column = 0; column < global_K.outerSize(); ++column) {
        bool const column_constrained = constrained[static_cast<std::size_t>(column)] != 0;
        // Clearing both row and column keeps a symmetric K symmetric. Entries become stored zeros,
        // so the pattern stays and the iteration is not disturbed.
        for (Eigen::SparseMatrix<double>::InnerIterator it(global_K, column); it; ++it)
            if (column_constrained || constrained[static_cast<std::size_t>(it.row())]) it.valueRef() = 0.0;
    }
    // coeffRef inserts a diagonal that is not stored, which can leave the matrix uncompressed.
    // Compression follows because system_is_finite reads the values as one contiguous run.
    for (auto const& [node, value] : conditions) global_K.coeffRef(node, node) = 1.0;
    global_K.makeCompressed();
    return disagreement;
}

Eigen::MatrixXd const& solver_class::get_solution() const { return solution; }
Eigen::SparseMatrix<double> const& solver_class::get_global_K() const { return global_K; }
Eigen::MatrixXd const& solver_class::get_global_f() const { return global_f; }

bool solver_class::system_is_finite() const
{
    if (!global_f.allFinite()) return false;
    Eigen::Map<Eigen::VectorXd const> const values(global_K.valuePtr(), global_K.nonZeros());
    return values.allFinite();
}

namespace {

template <class solver_type>
solve_outcome run_iterative(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f, Eigen::MatrixXd& x,
                            int& iterations, double& error)
{
    solver_type solver;
    solver.compute(K);
    x = solver.solve(f);
    iterations = static_cast<int>(solver.iterations());
    error = solver.error();
    // Running out of iterations still leaves a last iterate in x, so NoConvergence sets the second
    // flag of the outcome but not the third. Other failures clear both.
    bool const converged = solver.info() == Eigen::Success;
    return {false, converged || solver.info() == Eigen::NoConvergence, converged};
}

template <class solver_type>
solve_outcome run_direct(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f, Eigen::MatrixXd& x,
                         int& iterations, double& error)
{
    solver_type solver;
    solver.compute(K);
    bool const factorised = solver.info() == Eigen::Success;
    // A failed factorisation cannot be solved with. Filling x with NaN at full length keeps an
    // earlier call's solution from passing as this one's.
    if (factorised)
        x = solver.solve(f);
    else
        x = Eigen::MatrixXd::Constant(K.rows(), 1, std::numeric_limits<double>::quiet_NaN());
    iterations = 1;
    error = 0.0;
    return {true, factorised && solver.info() == Eigen::Success, true};
}

}  // namespace

solver_step_report solver_class::solve_linear_system(int method, int& iterations, double& error)
{
    using sparse = Eigen::SparseMatrix<double>;
    int choice = method;
    std::string notice;
    if (choice < 1 || choice > 6) {
        notice = "\nsolver type selection not valid, applying method 1";
        choice = 1;
    }
    solve_outcome outcome{};
    // Choices 1 and 2 read only the lower or the upper triangle, so they solve the same system
    // only when K is symmetric. BiCGSTAB reads the whole matrix and needs no symmetry, choice 4
    // minimises ||K x - f||, and the last two factorise the lower triangle.
    switch (choice) {
    case 1:
        outcome = run_iterative<Eigen::ConjugateGradient<sparse, Eigen::Lower, Eigen::DiagonalPreconditioner<double>>>(
            global_K, global_f, solution, iterations, error);
        break;
    case 2:
        outcome = run_iterative<Eigen::ConjugateGradient<sparse, Eigen::Upper, Eigen::DiagonalPreconditioner<double>>>(
            global_K, global_f, solution, iterations, error);
        break;
    case 3:
        outcome = run_iterative<Eigen::BiCGSTAB<sparse, Eigen::DiagonalPreconditioner<double>>>(
            global_K, global_f, solution, iterations, error);
        break;
    case 4:
        outcome = run_iterative<
            Eigen::LeastSquaresConjugateGradient<sparse, Eigen::LeastSquareDiagonalPreconditioner<double>>>(
            global_K, global_f, solution, iterations, error);
        break;
    case 5:
        outcome = run_direct<Eigen::SimplicialLDLT<sparse, Eigen::Lower, Eigen::AMDOrdering<int>>>(
            global_K, global_f, solution, iterations, error);
        break;
    default:
        outcome = run_direct<Eigen::SimplicialLLT<sparse, Eigen::Lower, Eigen::AMDOrdering<int>>>(
            global_K, global_f, solution, iterations, error);
        break;
    }
    return {notice, check_solution_quality(global_K, global_f, solution, outcome, choice)};
}
