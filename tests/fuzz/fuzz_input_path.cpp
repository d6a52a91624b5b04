// libFuzzer target for the whole input path on small inputs. The input is
// the eight tables in reading order, separated by '|' (a missing table reads
// as an absent file would). Refused input must come with one line naming a
// table file; accepted input is built, assembled, loaded and constrained the
// way the console driver does it, and the global K and f must stay finite.
#include "element_tet_lin_class.h"
#include "element_tri_lin_class.h"
#include "input_tables.h"
#include "input_warnings.h"
#include "line_neumann_bc_class.h"
#include "node_class.h"
#include "parse_table.h"
#include "populate_mesh.h"
#include "solver_class.h"
#include "surf_tri_neumann_bc_class.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Larger meshes only cost time: every code path is reached with a few rows.
constexpr Eigen::Index max_rows = 300;

[[noreturn]] void finding(char const* what, std::string const& detail)
{
    std::fprintf(stderr, "input path contract broken: %s (%s)\n", what, detail.c_str());
    std::abort();
}

// Fills the tables as read_input_tables does from a folder: the first
// malformed table is reported with its file name.
void read_tables(char const* text, std::size_t size, input_tables& t)
{
    struct named { Eigen::MatrixXd& table; char const* file; };
    named const order[] = {{t.general, "general.txt"},         {t.connectivity, "connectivity.txt"},
                           {t.coordinates, "coordinates.txt"}, {t.dirichlet_bc, "dirichlet_bc.txt"},
                           {t.material, "material.txt"},       {t.source, "source.txt"},
                           {t.line_neumann_bc, "line_neumann_bc.txt"},
                           {t.surf_neumann_bc, "surf_neumann_bc.txt"}};
    t.problem.clear();
    std::size_t at = 0;  // start of the next table; size + 1 once the text is used up
    for (named const& n : order) {
        if (at > size) {
            n.table = Eigen::MatrixXd::Zero(1, 1);
            continue;
        }
        std::size_t stop = at;
        while (stop < size && text[stop] != '|') ++stop;
        std::string problem;
        parse_table(text + at, stop - at, n.table, problem);
        if (!problem.empty() && t.problem.empty()) t.problem = std::string(n.file) + ": " + problem;
        at = stop + 1;
    }
}

void require_finite(Eigen::SparseMatrix<double> const& K, Eigen::MatrixXd const& f, char const* after)
{
    for (int column = 0; column < K.outerSize(); ++column)
        for (Eigen::SparseMatrix<double>::InnerIterator it(K, column); it; ++it)
            if (!std::isfinite(it.value()))
                finding("non-finite global K", std::string(after) + ", entry (" + std::to_string(it.row()) + ", " +
                                                   std::to_string(it.col()) + ")");
    for (Eigen::Index i = 0; i < f.size(); ++i)
        if (!std::isfinite(f(i))) finding("non-finite global f", std::string(after) + ", row " + std::to_string(i));
}

// The driver's own overflow checks must agree with an independent scan.
void require_agreement(solver_class const& solver, char const* after)
{
    require_finite(solver.get_global_K(), solver.get_global_f(), after);
    if (!solver.system_is_finite()) finding("system_is_finite() false on a finite system", after);
}

// The driver's stages from "Creating objects" to "Applying Dirichlet BC's",
// with the given constraint method. Where the driver ends the run because
// the input drives the arithmetic beyond double range, so does this.
void build_and_constrain(input_tables const& tables, int method)
{
    announced_counts const counts = counts_announced_by(tables.general);

    std::vector<node_class> nodes(static_cast<std::size_t>(counts.nodes));
    std::vector<line_neumann_bc_class> line_records(static_cast<std::size_t>(counts.line_records));
    std::vector<surf_tri_neumann_bc_class> surface_records(static_cast<std::size_t>(counts.surface_records));
    int const dim = counts.element_type == 5 ? 2 : 3;
    std::vector<std::unique_ptr<general_element_class>> owned;
    std::vector<general_element_class*> elements;
    for (int e = 0; e < counts.elements; ++e) {
        if (dim == 2)
            owned.push_back(std::make_unique<element_tri_lin_class>());
        else
            owned.push_back(std::make_unique<element_tet_lin_class>());
        elements.push_back(owned.back().get());
    }

    populate_nodes(nodes, tables.coordinates);
    populate_records(line_records, tables.line_neumann_bc, counts.line_records, 2, dim, nodes);
    for (auto const& record : line_records)
        if (!record.has_finite_contribution()) return;
    populate_records(surface_records, tables.surf_neumann_bc, counts.surface_records, 3, dim, nodes);
    for (auto const& record : surface_records)
        if (!record.has_finite_contribution()) return;
    populate_elements(elements, tables, nodes);
    for (general_element_class* element : elements) element->compute_local_K_and_f();
    for (general_element_class* element : elements)
        if (!element->has_finite_local_system()) return;

    solver_class solver;
    solver.assembly_global_K_and_f(elements, counts.nodes);
    if (!solver.system_is_finite()) return;
    require_agreement(solver, "after assembly");
    solver.apply_line_neumann_bc(line_records, counts.line_records);
    if (dim == 3) solver.apply_surf_neumann_bc(surface_records, counts.surface_records);
    if (!solver.system_is_finite()) return;
    require_agreement(solver, "after the Neumann loads");
    solver.apply_dirichlet_bc(tables.dirichlet_bc, counts.nodes, method);
    if (!solver.system_is_finite()) return;
    Eigen::SparseMatrix<double> const K = solver.get_global_K();
    Eigen::MatrixXd const f = solver.get_global_f();
    require_finite(K, f, method == 1 ? "after Lagrange constraints" : "after row substitution");
    if (K.rows() != K.cols() || K.rows() != f.rows() || K.rows() < counts.nodes)
        finding("constrained system has inconsistent sizes", "method " + std::to_string(method));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    input_tables tables;
    read_tables(reinterpret_cast<char const*>(data), size, tables);
    std::string const problem = input_problem(tables);
    if (!problem.empty()) {
        if (problem.find('\n') != std::string::npos) finding("reason is not one line", problem);
        if (problem.find(".txt") == std::string::npos) finding("reason names no table file", problem);
        return 0;
    }
    if (tables.coordinates.rows() > max_rows || tables.connectivity.rows() > max_rows) return 0;
    for (std::string const& warning : input_warnings(tables))
        if (warning.find('\n') != std::string::npos || warning.find(".txt line ") == std::string::npos)
            finding("warning is not one line naming a table line", warning);
    build_and_constrain(tables, 1);
    build_and_constrain(tables, 2);
    return 0;
}
