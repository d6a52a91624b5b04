/*
 * Packs each boundary record into a row of doubles, lets exchange_records copy it to the ranks
 * owners_of names for its nodes, and appends what arrives to the caller's arrays.
 */
#include "distribute_records.h"

#include "exchange_records.h"
#include "partition_nodes.h"

PetscErrorCode send_records(MPI_Comm comm, std::vector<PetscInt> const& first_rows, table_slice const& table,
                            PetscInt count, PetscInt const* rows, int nodes, int width,
                            std::vector<PetscInt>* node_rows, std::vector<double>* values,
                            std::vector<PetscInt>* input_rows)
{
    // The ranks must agree on whether input_rows is given, since it sets the record length on both
    // sides. Two nodes, one value and a row number make 4 doubles.
    int const carried = nodes + width, record = carried + (input_rows ? 1 : 0);
    std::vector<double> in;
    PetscFunctionBeginUser;
    PetscCall(exchange_records(
        comm, record, static_cast<std::size_t>(count),
        [&](std::size_t i, std::vector<int>& ranks) { owners_of(first_rows, rows + i * nodes, nodes, ranks); },
        [&](std::size_t i, double* out) {
            // Node numbers come from rows, already renumbered, while the values after them come
            // from the table's own columns. A double holds whole numbers exactly up to 2^53.
            for (int k = 0; k < nodes; ++k) out[k] = static_cast<double>(rows[i * nodes + k]);
            for (int k = 0; k < width; ++k) out[nodes + k] = table(static_cast<PetscInt>(i), nodes + k);
            if (input_rows) out[carried] = static_cast<double>(table.first_row + static_cast<PetscInt>(i));
        },
        &in));
    std::size_t const received = in.size() / static_cast<std::size_t>(record);
    for (std::size_t i = 0; i < received; ++i) {
        double const* at = in.data() + i * static_cast<std::size_t>(record);
        for (int k = 0; k < nodes; ++k) node_rows->push_back(static_cast<PetscInt>(at[k]));
        values->insert(values->end(), at + nodes, at + carried);
        if (input_rows) input_rows->push_back(static_cast<PetscInt>(at[carried]));
    }
    PetscFunctionReturn(0);
}
