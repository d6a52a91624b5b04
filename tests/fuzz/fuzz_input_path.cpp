// libFuzzer target for the whole input path on small inputs. The input is
// the tables in reading order (io/input_table_registry.h), separated by '|'
// (a missing table reads as an absent file would). Refused input must come with one line naming a
// table file; accepted input is built, assembled, loaded and constrained the
// way the console driver does it, and the global K and f must stay finite.
#include "input/check_input.h"
#include "input/input_warnings.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "io/parse_table.h"
#include "poisson_pipeline.h"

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
input_tables read_tables(char const* text, std::size_t size)
{
    input_tables t;
    std::size_t at = 0;  // start of the next table; size + 1 once the text is used up
    for (input_table const& n : input_table_registry()) {
        Eigen::MatrixXd& table = t.*n.table;
        if (at > size) {
            table = Eigen::MatrixXd::Zero(1, 1);
            continue;
        }
        std::size_t stop = at;
        while (stop < size && text[stop] != '|') ++stop;
        std::string const problem = parse_table(text + at, stop - at, table);
        if (!problem.empty() && t.problem.empty()) t.problem = std::string(n.file) + ": " + problem;
        at = stop + 1;
    }
    return t;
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

// The pipeline's steps from the check to "Applying Dirichlet BC's", with the
// given constraint method, run as the console program runs them. Where a
// step ends the run because the input drives the arithmetic beyond double
// range, so does this.
void build_and_constrain(input_tables const& tables, int method)
{
    poisson_pipeline run;
    run.import_tables(tables);
    auto const checked = [&](pipeline_step const& step, step_work const& work) {
        step_result result = work();
        if (step.id == step_id::check && !result.problem.empty()) finding("second check disagrees with the first", "");
        if (!result.problem.empty()) return result;
        if (step.id == step_id::assemble) require_agreement(run.solver(), "after assembly");
        if (step.id == step_id::apply_neumann) require_agreement(run.solver(), "after the Neumann loads");
        return result;
    };
    if (!run.run({"", method, 1}, checked, step_id::check, step_id::apply_dirichlet).problem.empty()) return;
    Eigen::SparseMatrix<double> const& K = run.solver().get_global_K();
    Eigen::MatrixXd const& f = run.solver().get_global_f();
    require_finite(K, f, method == 1 ? "after Lagrange constraints" : "after row substitution");
    if (K.rows() != K.cols() || K.rows() != f.rows() || K.rows() < run.counts().nodes)
        finding("constrained system has inconsistent sizes", "method " + std::to_string(method));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    input_tables const tables = read_tables(reinterpret_cast<char const*>(data), size);
    input_verdict const verdict = check_input(tables);
    std::string const& problem = verdict.problem;
    if (!problem.empty()) {
        if (problem.find('\n') != std::string::npos) finding("reason is not one line", problem);
        if (problem.find(".txt") == std::string::npos) finding("reason names no table file", problem);
        return 0;
    }
    if (verdict.orientation != 1 && verdict.orientation != -1)
        finding("accepted tables without an orientation", std::to_string(verdict.orientation));
    if (tables.coordinates.rows() > max_rows || tables.connectivity.rows() > max_rows) return 0;
    for (std::string const& warning : input_warnings(tables))
        if (warning.find('\n') != std::string::npos || warning.find(".txt line ") == std::string::npos)
            finding("warning is not one line naming a table line", warning);
    build_and_constrain(tables, 1);
    build_and_constrain(tables, 2);
    return 0;
}
