/*
 * Fills the share's per-node arrays in two stages: receive_owned_nodes puts the owned nodes at
 * local ids 0 to owned - 1, and fetch_ghosts appends nodes owned elsewhere behind them. Between
 * the two calls the owned nodes' conditions must be set and the node lists filled, because
 * fetch_ghosts passes on the former and renumbers the latter. The arrays are all indexed by local
 * id, so they must grow together.
 */
#include "distribute_nodes.h"

#include "exchange_records.h"
#include "fetch_rows.h"
#include "localize_ids.h"

#include <numeric>

PetscErrorCode receive_owned_nodes(MPI_Comm comm, table_slice const& coordinates, node_numbering const& numbering,
                                   mesh_share* share)
{
    int const dim = share->dim;
    std::vector<double> arrived;
    PetscFunctionBeginUser;
    // Renumbered row, input id, coordinates.
    PetscCall(exchange_records(
        comm, 2 + dim, static_cast<std::size_t>(coordinates.rows),
        [&](std::size_t i, std::vector<int>& ranks) {
            ranks.assign(1, owner_of(share->first_rows, numbering.row_of_block_node[i]));
        },
        [&](std::size_t i, double* out) {
            out[0] = static_cast<double>(numbering.row_of_block_node[i]);
            out[1] = static_cast<double>(coordinates.first_row + static_cast<PetscInt>(i));
            for (int k = 0; k < dim; ++k) out[2 + k] = coordinates(static_cast<PetscInt>(i), k);
        },
        &arrived));
    auto const owned = static_cast<std::size_t>(share->owned);
    auto const first = static_cast<std::size_t>(share->first_row);
    share->row_of_local.resize(owned);
    std::iota(share->row_of_local.begin(), share->row_of_local.end(), static_cast<PetscInt>(first));
    share->input_of_local.resize(owned);
    share->coordinates.resize(owned * static_cast<std::size_t>(dim));
    // The row in a record decides its place, so the order of arrival does not matter. In 2D with
    // first = 40, the record (43, 7, 0.5, 1.0) sets input_of_local[3] = 7, coordinates[6] = 0.5
    // and coordinates[7] = 1.0.
    for (std::size_t i = 0; i < arrived.size(); i += 2 + static_cast<std::size_t>(dim)) {
        auto const l = static_cast<std::size_t>(arrived[i]) - first;
        share->input_of_local[l] = static_cast<PetscInt>(arrived[i + 1]);
        for (int k = 0; k < dim; ++k) share->coordinates[l * static_cast<std::size_t>(dim) + k] = arrived[i + 2 + k];
    }
    PetscFunctionReturn(0);
}

PetscErrorCode fetch_ghosts(MPI_Comm comm, mesh_share* share)
{
    // Three doubles beyond the coordinates: prescribed flag, prescribed value and input id, so 6
    // for a node in 3D.
    int const dim = share->dim, node_width = dim + 3;
    auto const owned = static_cast<std::size_t>(share->owned);
    MPI_Datatype node_type;
    PetscFunctionBeginUser;
    // Takes the lists in global rows and leaves local ids in them, so it must run only once on a
    // share.
    std::vector<PetscInt> const ghosts = localize_ids(share->first_row, share->owned, share->node_lists());
    // Coordinates, condition and input id of every owned node, as the owner holds them.
    std::vector<double> held(owned * static_cast<std::size_t>(node_width));
    for (std::size_t l = 0; l < owned; ++l) {
        double* out = held.data() + l * static_cast<std::size_t>(node_width);
        for (int k = 0; k < dim; ++k) out[k] = share->coordinates[l * static_cast<std::size_t>(dim) + k];
        out[dim] = share->prescribed[l];
        out[dim + 1] = share->prescribed_value[l];
        out[dim + 2] = static_cast<double>(share->input_of_local[l]);
    }
    std::vector<double> wanted(ghosts.size() * static_cast<std::size_t>(node_width));
    // One item of this type is a whole node, so fetch_rows can count in nodes. MPI requires the
    // commit before the type is used in communication.
    PetscCallMPI(MPI_Type_contiguous(node_width, MPI_DOUBLE, &node_type));
    PetscCallMPI(MPI_Type_commit(&node_type));
    PetscCall(fetch_rows(comm, share->owned, ghosts, node_type, held.data(), wanted.data()));
    PetscCallMPI(MPI_Type_free(&node_type));
    for (std::size_t g = 0; g < ghosts.size(); ++g) {
        double const* in = wanted.data() + g * static_cast<std::size_t>(node_width);
        // Appending in the order of `ghosts` gives ghosts[g] the local id owned + g, the id the
        // renumbered lists must use for it. With 60 owned nodes, the first ghost is 60.
        share->row_of_local.push_back(ghosts[g]);
        for (int k = 0; k < dim; ++k) share->coordinates.push_back(in[k]);
        // The flag travelled as a double and becomes 0 or 1 again.
        share->prescribed.push_back(in[dim] != 0.0 ? 1 : 0);
        share->prescribed_value.push_back(in[dim + 1]);
        share->input_of_local.push_back(static_cast<PetscInt>(in[dim + 2]));
    }
    PetscFunctionReturn(0);
}
