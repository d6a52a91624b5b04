/*
 * Sends each Dirichlet listing as three doubles to the owner of its node, where settle_conditions
 * groups the listings by node and writes one value for each prescribed node into the share. The
 * disagreements found on the ranks are then added up and reduced to a single warning.
 * share->first_rows, first_row, owned and input_of_local must be set before the call.
 */
#include "distribute_conditions.h"

#include "exchange_records.h"
#include "lowest_row_reason.h"
#include "partition_nodes.h"
#include "system/unique_dirichlet_conditions.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// Listings arrive as (row, value, input line); each owned node's listings,
// put in line order, settle by the library's rule. Returns this rank's
// disagreements.
dirichlet_disagreements settle_conditions(std::vector<double> const& records, mesh_share& share)
{
    std::size_t const count = records.size() / 3;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not the triples: by row first, so a node's listings become neighbours, then
    // by input line, so the last listing comes last. Records (7, 1.5, 4), (3, 0, 2), (7, 2, 1)
    // give the order 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(records[3 * a], records[3 * a + 2]) < std::tie(records[3 * b], records[3 * b + 2]);
    });
    dirichlet_disagreements found;
    for (std::size_t i = 0; i < count;) {
        double const* listing = records.data() + 3 * order[i];
        // The listing carries a global row; it was sent to the row's owner, so the difference is
        // an index among the owned nodes.
        auto const node = static_cast<std::size_t>(static_cast<PetscInt>(listing[0]) - share.first_row);
        dirichlet_condition condition(listing[1], static_cast<long long>(listing[2]));
        std::size_t j = i + 1;
        // Exact comparison of doubles works here because both sides were converted from integer
        // rows.
        for (; j < count && records[3 * order[j]] == listing[0]; ++j) {
            double const* again = records.data() + 3 * order[j];
            condition.relist(share.input_of_local[node], static_cast<long long>(again[2]), again[1], found);
        }
        share.prescribed[node] = 1;
        share.prescribed_value[node] = condition.value();
        i = j;
    }
    return found;
}

}  // namespace

PetscErrorCode send_conditions(MPI_Comm comm, table_slice const& dirichlet, PetscInt count, PetscInt const* rows,
                               mesh_share* share, std::string* disagreement)
{
    std::vector<double> arrived;
    PetscFunctionBeginUser;
    PetscCall(exchange_records(
        comm, 3, static_cast<std::size_t>(count),
        [&](std::size_t i, std::vector<int>& ranks) { ranks.assign(1, owner_of(share->first_rows, rows[i])); },
        [&](std::size_t i, double* out) {
            out[0] = static_cast<double>(rows[i]);
            out[1] = dirichlet(static_cast<PetscInt>(i), 1);
            out[2] = static_cast<double>(dirichlet.first_row + static_cast<PetscInt>(i));
        },
        &arrived));
    // Both arrays must have their size before settle_conditions writes into them. They cover owned
    // nodes only; fetch_ghosts appends the entries of the ghosts.
    share->prescribed.assign(static_cast<std::size_t>(share->owned), 0);
    share->prescribed_value.assign(static_cast<std::size_t>(share->owned), 0.0);
    dirichlet_disagreements const found = settle_conditions(arrived, *share);
    // Each node is settled on its one owner, so the sum counts no node twice.
    unsigned long long mine = found.nodes, all = 0;
    PetscCallMPI(MPI_Allreduce(&mine, &all, 1, MPI_UNSIGNED_LONG_LONG, MPI_SUM, comm));
    // The text is made with the total over all ranks, so whichever rank's warning is chosen states
    // the count of the whole table.
    PetscCall(lowest_row_reason(comm, found.row < 0 ? no_row : found.row, found.warning(static_cast<std::size_t>(all)),
                                disagreement));
    PetscFunctionReturn(0);
}
