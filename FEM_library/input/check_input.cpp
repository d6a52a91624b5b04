/*
 * Passes the tables through four checks, each run only while no problem is known, so the earliest
 * reason wins. The consistency rules get only the tables' shapes, while the last check reads the
 * tables themselves and sets the orientation.
 */
#include "input/check_input.h"

#include "input/explain_check_failure.h"
#include "input/validate_input_tables.h"
#include "io/input_table_registry.h"
#include "io/unopened_table_with_rows.h"

namespace {

input_shapes shapes_of(input_tables const& t)
{
    input_shapes shapes;
    // A table for which shape_field gives null is skipped.
    for (input_table const& table : input_table_registry())
        if (table_shape* shape = shape_field(shapes, table)) *shape = shape_of(t.*table.table);
    return shapes;
}

}  // namespace

input_verdict check_input(input_tables const& t)
{
    input_verdict verdict;
    if (!t.problem.empty()) verdict.problem = t.problem;
    if (verdict.problem.empty()) verdict.problem = unopened_table_with_rows(t.general, t.unopened);
    if (verdict.problem.empty()) verdict.problem = explain_check_failure(t.general, shapes_of(t));
    if (verdict.problem.empty()) verdict.problem = validate_input_tables(t, verdict.orientation);
    if (!verdict.problem.empty()) verdict.orientation = 0;
    return verdict;
}
