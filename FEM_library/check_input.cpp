#include "check_input.h"

#include "explain_check_failure.h"
#include "validate_input_tables.h"

namespace {

// A file that could not be opened reads as the placeholder 0, which is right
// only where general.txt announces no rows for it.
std::string unopened_table_with_rows(input_tables const& t)
{
    if (t.unopened.empty() || t.general.rows() < 7 || t.general.cols() < 1) return "";
    auto const& g = t.general;
    struct expected {
        char const* file;
        double rows;
    };
    for (expected const& e : {expected{"coordinates.txt", g(1, 0)}, expected{"connectivity.txt", g(2, 0)},
                              expected{"dirichlet_bc.txt", g(3, 0) + g(4, 0)}, expected{"material.txt", g(2, 0)},
                              expected{"source.txt", g(2, 0)}, expected{"line_neumann_bc.txt", g(5, 0)},
                              expected{"surf_neumann_bc.txt", g(6, 0)}}) {
        auto const found = t.unopened.find(e.file);
        if (found != t.unopened.end() && e.rows >= 1.0) return found->second;
    }
    return "";
}

}  // namespace

input_verdict check_input(input_tables const& t)
{
    input_verdict verdict;
    if (!t.problem.empty()) verdict.problem = t.problem;
    if (verdict.problem.empty()) verdict.problem = unopened_table_with_rows(t);
    if (verdict.problem.empty())
        verdict.problem = explain_check_failure(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material,
                                                t.source, t.line_neumann_bc, t.surf_neumann_bc);
    if (verdict.problem.empty())
        verdict.problem = validate_input_tables(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material,
                                                t.source, t.line_neumann_bc, t.surf_neumann_bc, verdict.orientation);
    if (!verdict.problem.empty()) verdict.orientation = 0;
    return verdict;
}
