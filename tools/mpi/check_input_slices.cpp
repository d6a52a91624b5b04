// The library's rules, fed with what every rank knows of each table (its
// shape) and with node id checks over the local rows, reduced to the lowest
// row at fault. Ranks hold consecutive runs of rows in rank order, so the
// lowest run's first row orders the faults.
#include "check_input_slices.h"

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

// The first announced record of a boundary table (node ids in columns
// [0, node_columns)) whose values its role refuses, lowest row over all
// ranks; a role whose values are temperatures first needs temperature_unit.txt.
PetscErrorCode record_values(MPI_Comm comm, input_slices const& s, input_table const& table, int node_columns,
                             std::string* reason)
{
    PetscFunctionBeginUser;
    boundary_role const& role = boundary_role_of(table);
    table_slice const& slice = *s.slice_of(table);
    auto const rows = static_cast<long long>(general_entry(s.general, table.count_line));
    if (rows > 0 && role.needs_temperature_unit && !s.unit_problem.empty()) {
        *reason = s.unit_problem;  // the same on every rank
        PetscFunctionReturn(0);
    }
    long long const local = std::clamp<long long>(rows - slice.first_row, 0, slice.rows);
    std::string mine;
    long long row = no_row;
    for (long long r = 0; r < local && mine.empty(); ++r) {
        mine = role.value_problem(table.file, slice.first_row + r,
                                  &slice.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(slice.columns) +
                                                static_cast<std::size_t>(node_columns)],
                                  s.kelvin_offset);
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
    // validate_table_structure accepted the element type when it passed.
    element_kind const* kind = reason->empty() ? element_kind_of(static_cast<int>(s.general(0, 0))) : nullptr;
    for (input_table const& t : input_table_registry())
        if (reason->empty() && t.is_boundary()) PetscCall(record_values(comm, s, t, node_columns(t, *kind), reason));
    PetscFunctionReturn(0);
}
