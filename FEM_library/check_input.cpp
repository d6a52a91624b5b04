/*
 * Runs four checks in a fixed order, each only while problem is still empty, so the first reason
 * found is the one reported. The last check also supplies the orientation.
 */
#include "check_input.h"

#include "explain_check_failure.h"
#include "unopened_table_with_rows.h"
#include "validate_input_tables.h"

input_verdict check_input(input_tables const& t)
{
    input_verdict verdict;
    if (!t.problem.empty()) verdict.problem = t.problem;
    if (verdict.problem.empty()) verdict.problem = unopened_table_with_rows(t.general, t.unopened);
    if (verdict.problem.empty())
        verdict.problem = explain_check_failure(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material,
                                                t.source, t.line_neumann_bc, t.surf_neumann_bc);
    if (verdict.problem.empty())
        verdict.problem = validate_input_tables(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material,
                                                t.source, t.line_neumann_bc, t.surf_neumann_bc, verdict.orientation);
    // A refused input leaves with orientation 0, whatever validate_input_tables stored before it
    // refused.
    if (!verdict.problem.empty()) verdict.orientation = 0;
    return verdict;
}
