// The library's rules, fed with what every rank knows of each table (its
// shape) and with node id checks over the local rows, reduced to the lowest
// row at fault. Ranks hold consecutive runs of rows in rank order, so the
// lowest run's first row orders the faults.
#include "check_input_slices.h"

#include "input/explain_check_failure.h"
#include "input/node_references.h"
#include "input/validate_table_structure.h"
#include "io/unopened_table_with_rows.h"
#include "lowest_row_reason.h"

#include <algorithm>

namespace {

table_shape shape_of(table_slice const& slice) { return {slice.total_rows, slice.columns, slice.placeholder}; }

table_slice const& slice_named(input_slices const& s, std::string const& file)
{
    if (file == "connectivity.txt") return s.connectivity;
    if (file == "dirichlet_bc.txt") return s.dirichlet_bc;
    if (file == "line_neumann_bc.txt") return s.line_neumann_bc;
    return s.surf_neumann_bc;
}

}  // namespace

std::string check_input_slices(MPI_Comm comm, input_slices const& s)
{
    std::string reason = unopened_table_with_rows(s.general, s.unopened);
    if (!reason.empty()) return reason;
    input_shapes const shapes{shape_of(s.connectivity),   shape_of(s.coordinates), shape_of(s.dirichlet_bc),
                              shape_of(s.material),       shape_of(s.source),      shape_of(s.line_neumann_bc),
                              shape_of(s.surf_neumann_bc)};
    reason = explain_check_failure(s.general, shapes);
    if (!reason.empty()) return reason;
    return validate_table_structure(
        s.general, shapes, [&](char const* file, long long rows, int columns, int node_count) {
            table_slice const& slice = slice_named(s, file);
            // Only the first `rows` rows of the file are records.
            long long const local = std::clamp<long long>(rows - slice.first_row, 0, slice.rows);
            std::string const mine = node_references(slice, file, slice.first_row, local, columns, node_count);
            return lowest_row_reason(comm, mine.empty() ? no_row : slice.first_row, mine);
        });
}
