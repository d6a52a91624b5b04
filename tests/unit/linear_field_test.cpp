// Where linear elements are exact: with s = 0 and constant D, a linear field
// with its Dirichlet values on one side and the matching outward fluxes
// D du/dn as Neumann values elsewhere must come back at every node. This
// pins the signs of K, f and both Neumann loads in 2D and 3D at once, for
// each Dirichlet method and each solver the method suits.
#include "mesh/line_neumann_bc_class.h"
#include "mesh/populate_mesh.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "system/solver_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double const diffusivity = 2.5;
Eigen::Vector3d const gradient(2.0, -3.0, 0.5);
double field(Eigen::VectorXd const& p)
{
    double u = 1.0;
    for (Eigen::Index k = 0; k < p.size(); ++k) u += gradient(k) * p(k);
    return u;
}

// The boundary facets of a unit square or cube with their outward axis
// normal: the axis all nodes share and the side (+1 at 1, -1 at 0).
struct facet {
    std::vector<int> nodes;
    int axis;
    double side;
};

std::vector<facet> sided_facets(mesh const& m)
{
    std::vector<facet> facets;
    for (auto const& nodes : boundary_facets(m))
        for (int axis = 0; axis < m.dim(); ++axis) {
            double const c = m.coordinates(nodes[0], axis);
            bool shared = true;
            for (int node : nodes) shared = shared && m.coordinates(node, axis) == c;
            if (shared) {
                facets.push_back({nodes, axis, c == 1.0 ? 1.0 : -1.0});
                break;
            }
        }
    return facets;
}

// Dirichlet on the side x = 0, Neumann on every other boundary facet.
struct linear_problem {
    mesh m;
    element_list elements;
    std::vector<node_class> nodes;
    std::vector<line_neumann_bc_class> edges;
    std::vector<surf_tri_neumann_bc_class> faces;
    Eigen::MatrixXd dirichlet;
    Eigen::VectorXd exact;

    explicit linear_problem(mesh const& grid) : m(grid), elements(computed_elements(grid, diffusivity, 0.0))
    {
        auto const n = static_cast<int>(m.coordinates.rows());
        nodes.resize(static_cast<std::size_t>(n));
        populate_nodes(nodes, m.coordinates);
        exact.resize(n);
        std::vector<std::vector<double>> conditions;
        for (int i = 0; i < n; ++i) {
            exact(i) = field(m.coordinates.row(i).transpose());
            if (m.coordinates(i, 0) == 0.0) conditions.push_back({double(i), exact(i)});
        }
        dirichlet = rows(conditions);
        Eigen::MatrixXd ids(1, m.dim());
        for (facet const& f : sided_facets(m)) {
            if (f.axis == 0 && f.side < 0) continue;  // the Dirichlet side
            double const flux = diffusivity * gradient(f.axis) * f.side;
            Eigen::MatrixXd coordinates(m.dim(), m.dim());
            for (int k = 0; k < m.dim(); ++k) {
                ids(0, k) = f.nodes[static_cast<std::size_t>(k)];
                coordinates.row(k) = m.coordinates.row(f.nodes[static_cast<std::size_t>(k)]);
            }
            if (m.dim() == 2)
                add_record(edges, ids, flux, coordinates);
            else
                add_record(faces, ids, flux, coordinates);
        }
    }

    template <class record_type>
    static void add_record(std::vector<record_type>& records, Eigen::MatrixXd const& ids, double value,
                           Eigen::MatrixXd const& coordinates)
    {
        record_type record;
        record.set_nodes(ids);
        record.set_value(value);
        record.set_coordinates(coordinates);
        record.compute_contribution();
        records.push_back(record);
    }

    int n() const { return static_cast<int>(m.coordinates.rows()); }

    struct reports {
        solver_step_report constraints, solve;
    };

    // The driver's order: assemble, line loads, surface loads in 3D,
    // constraints, solve.
    reports run(solver_class& solver, int method, int choice, int& iterations, double& error)
    {
        int const node_count = n();
        solver.assembly_global_K_and_f(elements.pointers, node_count);
        solver.apply_line_neumann_bc(edges, static_cast<int>(edges.size()));
        if (m.dim() == 3) solver.apply_surf_neumann_bc(faces, static_cast<int>(faces.size()));
        solver_step_report const constraints = solver.apply_dirichlet_bc(dirichlet, node_count, method);
        return {constraints, solver.solve_linear_system(choice, iterations, error)};
    }

    double max_error(solver_class const& solver) const
    {
        Eigen::MatrixXd const x = solver.get_solution();
        if (x.rows() < n() || !x.allFinite()) return INFINITY;
        return (x.topRows(n()).col(0) - exact).lpNorm<Eigen::Infinity>();
    }
};

}  // namespace

namespace {

mesh grid_of(int dim) { return dim == 2 ? triangle_grid(3, 3) : tetrahedron_grid(2); }

enum class expected { exact, warned, exact_or_warned };

struct solve_case {
    int dim, method, choice;
    expected outcome;
};

char const* method_name(int method) { return method == 1 ? "Lagrange" : "row substitution"; }

// CG needs a symmetric positive definite matrix: the 2D row-substituted
// system. The 3D one is negative definite on its free nodes and the Lagrange
// systems are indefinite, where LLT cannot work and LDLT without pivoting
// may not; BiCGSTAB and least squares suit every non-singular system.
std::vector<solve_case> const solve_cases = {
    {2, 2, 1, expected::exact},           {2, 2, 2, expected::exact},           {2, 2, 3, expected::exact},
    {2, 2, 4, expected::exact},           {2, 2, 5, expected::exact},           {2, 2, 6, expected::exact},
    {2, 1, 1, expected::exact_or_warned}, {2, 1, 2, expected::exact_or_warned}, {2, 1, 3, expected::exact},
    {2, 1, 4, expected::exact},           {2, 1, 5, expected::exact_or_warned}, {2, 1, 6, expected::warned},
    {3, 2, 1, expected::exact_or_warned}, {3, 2, 2, expected::exact_or_warned}, {3, 2, 3, expected::exact},
    {3, 2, 4, expected::exact},           {3, 2, 5, expected::exact},           {3, 2, 6, expected::warned},
    {3, 1, 1, expected::exact_or_warned}, {3, 1, 2, expected::exact_or_warned}, {3, 1, 3, expected::exact},
    {3, 1, 4, expected::exact},           {3, 1, 5, expected::exact_or_warned}, {3, 1, 6, expected::warned},
};

}  // namespace

TEST(LinearField, ReproducedBySuitedSolversAndNeverSilentlyWrong)
{
    for (auto const& c : solve_cases) {
        SCOPED_TRACE(std::to_string(c.dim) + "D, " + method_name(c.method) + ", solver " + std::to_string(c.choice));
        linear_problem p(grid_of(c.dim));
        solver_class solver;
        int iterations = -1;
        double error = -1;
        std::string const warning = p.run(solver, c.method, c.choice, iterations, error).solve.warning;
        double const max_error = p.max_error(solver);
        switch (c.outcome) {
        case expected::exact:
            EXPECT_LE(max_error, 1e-10);
            EXPECT_EQ(warning, "");
            break;
        case expected::warned: EXPECT_NE(warning, "") << "max error " << max_error; break;
        case expected::exact_or_warned:
            if (max_error > 1e-8) {
                EXPECT_NE(warning, "") << "wrong by " << max_error << " without a warning";
            }
            break;
        }
        // A warning is for a bad solution only.
        if (max_error <= 1e-10) {
            EXPECT_EQ(warning, "");
        }
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        // Only the first n values are nodal; the Lagrange system adds one row
        // per condition.
        Eigen::Index const m = c.method == 1 ? p.dirichlet.rows() : 0;
        EXPECT_EQ(solver.get_solution().rows(), p.n() + m);
        EXPECT_EQ(solver.get_solution().cols(), 1);
        if (c.choice >= 5) {
            EXPECT_EQ(iterations, 1);
            EXPECT_EQ(error, 0.0);
        } else {
            EXPECT_GE(iterations, 1);
            EXPECT_LE(iterations, 2 * (p.n() + m));
        }
    }
}

TEST(LinearField, RepeatedAndOverriddenDirichletListingsStillReproduceTheField)
{
    struct listing_case {
        int dim, method, choice;
    };
    for (auto const& c : std::vector<listing_case>{{2, 2, 5}, {2, 1, 3}, {3, 2, 5}, {3, 1, 4}}) {
        SCOPED_TRACE(std::to_string(c.dim) + "D, " + method_name(c.method) + ", solver " + std::to_string(c.choice));
        linear_problem p(grid_of(c.dim));
        Eigen::MatrixXd const right = p.dirichlet;
        Eigen::MatrixXd wrong = right;
        wrong.col(1).array() += 10.0;
        // Every node listed three times: a wrong value first, the right one last.
        p.dirichlet.resize(3 * right.rows(), 2);
        p.dirichlet << wrong, right, right;
        solver_class solver;
        int iterations = 0;
        double error = 0;
        linear_problem::reports const got = p.run(solver, c.method, c.choice, iterations, error);
        EXPECT_NE(got.constraints.warning, "") << "disagreeing listings are reported";
        EXPECT_LE(p.max_error(solver), 1e-10);
        EXPECT_EQ(got.solve.warning, "");
        Eigen::Index const m = c.method == 1 ? right.rows() : 0;
        EXPECT_EQ(solver.get_solution().rows(), p.n() + m);
    }
}

TEST(LinearField, ClockwiseTrianglesGiveANegativeSystemThatOnlyLltRefuses)
{
    // All boundary nodes fixed: the solution is the field whatever the sign.
    mesh const m = reversed_orientation(triangle_grid(3, 3));
    linear_problem p(m);
    std::vector<std::vector<double>> conditions;
    for (auto const& f : boundary_facets(m))
        for (int node : f) conditions.push_back({double(node), p.exact(node)});
    p.dirichlet = rows(conditions);  // corners listed twice, same value
    p.edges.clear();
    for (int choice : {5, 6}) {
        SCOPED_TRACE(choice);
        solver_class solver;
        int iterations = 0;
        double error = 0;
        std::string const warning = p.run(solver, 2, choice, iterations, error).solve.warning;
        if (choice == 5) {
            EXPECT_LE(p.max_error(solver), 1e-10);
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning, "");
            EXPECT_EQ(iterations, 1);
            EXPECT_EQ(error, 0.0);
        }
    }
}

TEST(SolverChoice, UnknownNumbersPrintTheNoticeAndActLikeChoiceOne)
{
    linear_problem p(grid_of(2));
    solver_class reference;
    int reference_iterations = 0;
    double reference_error = 0;
    p.run(reference, 2, 1, reference_iterations, reference_error);
    for (int choice : {0, 7, -1}) {
        SCOPED_TRACE(choice);
        solver_class solver;
        int iterations = 0;
        double error = 0;
        std::string printed, notice;
        {
            cout_capture out;
            notice = p.run(solver, 2, choice, iterations, error).solve.notice;
            printed = out.text();
        }
        EXPECT_EQ(printed, "") << "the caller prints the notice";
        EXPECT_EQ(notice, "\nsolver type selection not valid, applying method 1");
        EXPECT_EQ(solver.get_solution(), reference.get_solution());
        EXPECT_EQ(iterations, reference_iterations);
        EXPECT_EQ(error, reference_error);
    }
}

TEST(SolverChoice, ValidNumbersPrintNothing)
{
    linear_problem p(grid_of(2));
    for (int choice = 1; choice <= 6; ++choice) {
        SCOPED_TRACE(choice);
        solver_class solver;
        int iterations = 0;
        double error = 0;
        cout_capture out;
        EXPECT_EQ(p.run(solver, 2, choice, iterations, error).solve.notice, "");
        EXPECT_EQ(out.text(), "");
    }
}
