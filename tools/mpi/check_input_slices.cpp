// The library's rules, fed with what every rank knows of each table (its
// shape) and with node id checks over the local rows, reduced to the lowest
// row at fault. Ranks hold consecutive runs of rows in rank order, so the
// lowest run's first row orders the faults.
#include "check_input_slices.h"

#include "input/convection_value_problem.h"
#include "input/explain_check_failure.h"
#include "input/node_references.h"
#include "input/validate_table_structure.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "io/unopened_table_with_rows.h"
#include "lowest_row_reason.h"
#include "mesh/boundary_role.h"

#include <algorithm>

namespace {

table_shape shape_of(table_slice const& slice) { return {slice.total_rows, slice.columns, slice.placeholder}; }

table_slice const& slice_named(input_slices const& s, char const* file)
{
    return *s.slice_of(*input_table_named(file));
}

// The first refused h or ambient value among the announced records of a
// convection table (node ids in columns [0, node_columns)), lowest row over
// all ranks.
PetscErrorCode convection_values(MPI_Comm comm, table_slice const& slice, char const* file, double announced,
                                 int node_columns, std::string* reason)
{
    PetscFunctionBeginUser;
    auto const rows = static_cast<long long>(announced);
    long long const local = std::clamp<long long>(rows - slice.first_row, 0, slice.rows);
    std::string mine;
    long long row = no_row;
    for (long long r = 0; r < local && mine.empty(); ++r) {
        mine = convection_row_problem(file, slice.first_row + r, slice(r, node_columns), slice(r, node_columns + 1));
        if (!mine.empty()) row = slice.first_row + r;
    }
    PetscCall(lowest_row_reason(comm, row, mine, reason));
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode check_input_slices(MPI_Comm comm, input_slices const& s, std::string* reason)
{
    PetscFunctionBeginUser;
    *reason = unopened_table_with_rows(s.general, s.unopened);
    if (!reason->empty()) PetscFunctionReturn(0);
    input_shapes shapes;
    for (input_table const& t : input_table_registry())
        if (table_shape* shape = shape_field(shapes, t)) *shape = shape_of(*s.slice_of(t));
    *reason = explain_check_failure(s.general, shapes);
    if (!reason->empty()) PetscFunctionReturn(0);
    // The library's rules call back with a string; an MPI error inside is
    // kept and passed on after them (every later callback then does nothing).
    PetscErrorCode error = 0;
    *reason =
        validate_table_structure(s.general, shapes, [&](char const* file, long long rows, int columns, int node_count) {
            table_slice const& slice = slice_named(s, file);
            // Only the first `rows` rows of the file are records.
            long long const local = std::clamp<long long>(rows - slice.first_row, 0, slice.rows);
            std::string const mine = node_references(slice, file, slice.first_row, local, columns, node_count);
            std::string agreed;
            if (error == 0) error = lowest_row_reason(comm, mine.empty() ? no_row : slice.first_row, mine, &agreed);
            return agreed;
        });
    PetscCall(error);
    for (input_table const& t : input_table_registry())
        if (reason->empty() && t.role == table_role::convection)
            PetscCall(convection_values(comm, *s.slice_of(t), t.file, general_entry(s.general, t.count_line),
                                        facet_nodes(t), reason));
    PetscFunctionReturn(0);
}
