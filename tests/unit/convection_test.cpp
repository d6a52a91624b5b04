// Convection (Robin) boundaries through the whole console pipeline: with
// s = 0 and constant D, u = 1 + 2x is exact for P1 elements, so a Dirichlet
// side and a convection side (or convection on both sides, with no
// Dirichlet node) must give it back at every node, for both mesh
// orientations, both Dirichlet methods and the direct and iterative
// solvers. Also the input check's rules for the convection tables.
#include "poisson_pipeline.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Any constant diffusivity keeps the linear field exact, because its flux is constant and the
// source is 0. A value other than 1 makes a forgotten factor show up in the result.
double const diffusivity = 2.5;
double const slope = 2.0;  // u = 1 + slope x
// With these constants the ambient value is 3 + 5 / 4 = 4.25 on x = 1 and 1 - 5 / 4 = -0.25 on x =
// 0. Check at x = 1: the flux 2.5 * 2 = 5 equals -4 * (3 - 4.25).
double const film = 4.0;

// Gives 1 on the side x = 0 and 3 on the side x = 1.
double exact(double x) { return 1.0 + slope * x; }

// The ambient value that makes D du/dn = -h (u - u_inf) hold on the side
// x = side (outward normal +x at 1, -x at 0).
double ambient_on(double side) { return exact(side) + diffusivity * slope * (side == 1.0 ? 1.0 : -1.0) / film; }

// Tables for the mesh: convection on the facets of x = 1 (and of x = 0 when
// `pure`, else Dirichlet there), film coefficient `h` on every record.
input_tables convection_tables(mesh const& m, bool pure, double h)
{
    auto const n = static_cast<int>(m.coordinates.rows());
    auto const elements = static_cast<int>(m.connectivity.rows());
    std::vector<std::vector<double>> dirichlet, records;
    // Each Dirichlet row is a node id and the value 1. The exact comparison with 0.0 requires the
    // grid to place its side nodes at precisely that coordinate.
    for (int i = 0; i < n; ++i)
        if (!pure && m.coordinates(i, 0) == 0.0) dirichlet.push_back({double(i), exact(0.0)});
    for (auto const& nodes : boundary_facets(m)) {
        // A facet belongs to a side only if all its nodes lie on it, so both flags start true and
        // one node elsewhere clears them. A bottom edge that merely touches x = 1 at its end is
        // left out.
        bool on_side[2] = {true, true};
        for (int node : nodes) {
            on_side[0] = on_side[0] && m.coordinates(node, 0) == 0.0;
            on_side[1] = on_side[1] && m.coordinates(node, 0) == 1.0;
        }
        for (int side = 0; side < 2; ++side) {
            // Side 0 carries convection only in the pure problem, as otherwise its nodes are held
            // by Dirichlet rows. The index doubles as the x coordinate passed to ambient_on.
            if (!on_side[side] || (side == 0 && !pure)) continue;
            // A record is the node ids followed by h and the ambient value, which makes 4 columns
            // for an edge and 5 for a face.
            std::vector<double> row(nodes.begin(), nodes.end());
            row.push_back(h);
            row.push_back(ambient_on(side));
            records.push_back(row);
        }
    }
    input_tables t;
    bool const three = m.dim() == 3;
    t.general = rows({{three ? 10.0 : 5.0},
                      {double(n)},
                      {double(elements)},
                      {double(dirichlet.size())},
                      {0},
                      {0},
                      {0},
                      {three ? 0.0 : double(records.size())},
                      {three ? double(records.size()) : 0.0}});
    t.coordinates = m.coordinates;
    t.connectivity = m.connectivity;
    // The pure problem has no Dirichlet rows, so its table holds the single 0 that stands for no
    // records.
    t.dirichlet_bc = dirichlet.empty() ? rows({{0}}) : rows(dirichlet);
    t.material = Eigen::MatrixXd::Constant(elements, 1, diffusivity);
    t.source = Eigen::MatrixXd::Zero(elements, 1);
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows({{0}});
    (three ? t.surf_robin_bc : t.line_robin_bc) = rows(records);
    return t;
}

// Runs every stage up to the solution; "" and the nodal values, or the
// first reason.
std::string solved(input_tables t, int method, int solver, Eigen::VectorXd& u)
{
    poisson_pipeline run;
    run.import_tables(std::move(t));
    auto const plain = [](pipeline_step const&, step_work const& work) { return work(); };
    std::string const problem = run.run({"", method, solver}, plain, step_id::check, step_id::apply_dirichlet).problem;
    if (!problem.empty()) return problem;
    step_result const solve = run.solve(solver);
    if (!solve.trusted) return solve.warnings.front();
    u = run.solver().get_solution().topRows(static_cast<Eigen::Index>(run.nodes().size()));
    return "";
}

}  // namespace

TEST(Convection, ExactLinearFieldForEveryOrientationMethodAndSolver)
{
    struct grid_case {
        char const* name;
        mesh m;
    };
    std::vector<grid_case> const grids = {
        {"triangles", triangle_grid(3, 2)},
        {"reversed triangles", reversed_orientation(triangle_grid(3, 2))},
        {"tetrahedra", tetrahedron_grid(2)},
        {"reversed tetrahedra", reversed_orientation(tetrahedron_grid(2))},
    };
    // Each grid is run six times: two methods with two solvers when x = 0 is a Dirichlet side, and
    // method 1 with two solvers for convection only. That makes 24 runs, and the trace names the
    // one that fails.
    for (auto const& g : grids)
        for (bool pure : {false, true})
            for (int method : {1, 2})
                for (int solver : {1, 5}) {             // CG, LDLT
                    if (pure && method == 2) continue;  // no Dirichlet row to substitute
                    SCOPED_TRACE(std::string(g.name) + (pure ? ", convection only" : ", Dirichlet at x = 0") +
                                 ", method " + std::to_string(method) + ", solver " + std::to_string(solver));
                    Eigen::VectorXd u;
                    // An assertion is needed here because u is filled only on success. The loop
                    // below would otherwise run over an empty vector and check nothing.
                    ASSERT_EQ(solved(convection_tables(g.m, pure, film), method, solver, u), "");
                    for (Eigen::Index i = 0; i < u.size(); ++i)
                        EXPECT_NEAR(u(i), exact(g.m.coordinates(i, 0)), 1e-10) << "node " << i;
                }
}

TEST(Convection, RecordsWhoseTermsAreZeroAnchorNothing)
{
    // h = 0, and h = 5e-324 whose terms h |e| / 6, h A / 12 underflow to 0:
    // the system is singular either way, and the check says so; an h of
    // 1e-300 still adds terms and anchors the part.
    for (mesh const& m : {triangle_grid(2, 2), tetrahedron_grid(1)})
        for (double h : {0.0, 5e-324, 1e-300}) {
            SCOPED_TRACE("dim " + std::to_string(m.dim()) + ", h " + std::to_string(h));
            Eigen::VectorXd u;
            std::string const problem = solved(convection_tables(m, true, h), 1, 5, u);
            if (h == 1e-300) {
                EXPECT_EQ(problem.find("no Dirichlet node"), std::string::npos) << problem;
                continue;
            }
            // Named with both anchors: a user with such records reads that
            // they are there but do not count.
            EXPECT_EQ(problem, "dirichlet_bc.txt: the part of the mesh that holds node 0 has no Dirichlet node and no "
                               "convection record whose terms (h times its size) are non-zero, so its solution is not "
                               "determined");
        }
}

TEST(Convection, InputRulesNameTheFileLineAndValue)
{
    mesh const square = triangle_grid(1, 1);
    mesh const cube = tetrahedron_grid(1);
    struct rule_case {
        char const* name;
        input_tables tables;
        std::string expected;
    };
    auto changed = [](input_tables t, auto change) {
        change(t);
        return t;
    };
    input_tables const plain = convection_tables(square, false, film);
    input_tables const solid = convection_tables(cube, false, film);
    std::vector<rule_case> const cases = {
        {"negative h", changed(plain, [](input_tables& t) { t.line_robin_bc(0, 2) = -1.0; }),
         "line_robin_bc.txt line 1: film coefficient h -1 is negative"},
        {"NaN h", changed(plain, [](input_tables& t) { t.line_robin_bc(0, 2) = std::nan(""); }),
         "line_robin_bc.txt line 1: film coefficient h nan is not a finite number"},
        {"infinite ambient on a face", changed(solid, [](input_tables& t) { t.surf_robin_bc(1, 4) = -HUGE_VAL; }),
         "surf_robin_bc.txt line 2: ambient value -inf is not a finite number"},
        {"fewer rows than announced", changed(plain, [](input_tables& t) { t.general(7, 0) = 5; }),
         "line_robin_bc.txt has 1 row, but general.txt line 8 announces 5 records"},
        {"records without a count", changed(plain, [](input_tables& t) { t.general.conservativeResize(7, 1); }),
         "line_robin_bc.txt has 1 row of records, but general.txt line 8 announces none (a table without records "
         "holds the single value 0)"},
        {"fractional count", changed(plain, [](input_tables& t) { t.general(7, 0) = 0.5; }),
         "general.txt line 8: convection edge count 0.5 is not a whole number"},
        {"missing h column", changed(plain, [](input_tables& t) { t.line_robin_bc.conservativeResize(1, 3); }),
         "line_robin_bc.txt line 1: 3 columns, but 4 expected (two node ids, h, ambient value)"},
        {"node id out of range", changed(plain, [](input_tables& t) { t.line_robin_bc(0, 1) = 99; }),
         "line_robin_bc.txt line 1"},
        {"edges in a tetrahedron mesh",
         changed(solid,
                 [](input_tables& t) {
                     t.general(7, 0) = 1;
                     t.line_robin_bc = rows({{0, 1, 1, 1}});
                 }),
         "line_robin_bc.txt: general.txt line 8 announces 1 convection edges, but a tetrahedron mesh takes its "
         "convection on faces (surf_robin_bc.txt)"},
        {"faces in a triangle mesh",
         changed(plain,
                 [](input_tables& t) {
                     t.general(8, 0) = 1;
                     t.surf_robin_bc = rows({{0, 1, 2, 1, 1}});
                 }),
         "general.txt line 9: 1 convection faces, but a triangle mesh has no faces"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        poisson_pipeline run;
        run.import_tables(c.tables);
        std::string const problem = run.check().problem;
        EXPECT_EQ(problem.substr(0, c.expected.size()), c.expected) << problem;
    }
}
