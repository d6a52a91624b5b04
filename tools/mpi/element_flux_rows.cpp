// Element fluxes in connectivity order; see element_flux_rows.h.
#include "element_flux_rows.h"

#include "fetch_rows.h"

#include "output/element_flux.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Bounds the sum of the ranks' distinct pairs, a pair held on several ranks counting once for
// each. At three doubles a pair, no rank gathers more than 196608 of them.
constexpr long long most_pairs = 65536;

// Every element's (D, s) pair numbered by its first row over all ranks, or
// an empty map when there are too many pairs. `first` holds this rank's pairs.
PetscErrorCode number_pairs(MPI_Comm comm, std::map<std::pair<double, double>, PetscInt> const& first,
                            std::map<std::pair<double, double>, PetscInt>* numbers)
{
    PetscMPIInt size = 1;
    long long count = static_cast<long long>(first.size());
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_size(comm, &size));
    // Every rank gets the same sum, so all of them take the early return below together and none
    // waits alone in the gathers.
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &count, 1, MPI_LONG_LONG, MPI_SUM, comm));
    numbers->clear();
    if (count > most_pairs) PetscFunctionReturn(0);
    std::vector<double> mine;  // D, s, first row
    for (auto const& [pair, row] : first) mine.insert(mine.end(), {pair.first, pair.second, static_cast<double>(row)});
    // Counted in doubles, three a pair, because the counts and offsets of MPI_Allgatherv are in
    // units of MPI_DOUBLE.
    int const sent = static_cast<int>(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size)), offsets(static_cast<std::size_t>(size), 0);
    PetscCallMPI(MPI_Allgather(&sent, 1, MPI_INT, counts.data(), 1, MPI_INT, comm));
    // Counts of 6, 3 and 9 give offsets 0, 6 and 9, and 18 doubles in all.
    for (std::size_t r = 1; r < counts.size(); ++r) offsets[r] = offsets[r - 1] + counts[r - 1];
    std::vector<double> all(static_cast<std::size_t>(offsets.back() + counts.back()));
    PetscCallMPI(
        MPI_Allgatherv(mine.data(), sent, MPI_DOUBLE, all.data(), counts.data(), offsets.data(), MPI_DOUBLE, comm));
    std::map<std::pair<double, double>, double> first_row;
    for (std::size_t k = 0; k < all.size(); k += 3) {
        // emplace leaves an existing entry alone, so a pair sent by several ranks needs the
        // minimum below to keep its lowest row.
        auto const inserted = first_row.emplace(std::make_pair(all[k], all[k + 1]), all[k + 2]);
        if (!inserted.second) inserted.first->second = std::min(inserted.first->second, all[k + 2]);
    }
    std::vector<std::pair<double, std::pair<double, double>>> order;
    for (auto const& [pair, row] : first_row) order.emplace_back(row, pair);
    // Sorts by first row. Pairs first seen at rows 40, 0 and 7 get the numbers 2, 0 and 1, and
    // every rank reaches the same result because each sorts the same gathered data.
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size(); ++k) (*numbers)[order[k].second] = static_cast<PetscInt>(k);
    PetscFunctionReturn(0);
}

// q and |q| of element e of the share, into `values` (dim + 1 entries).
template <int dim>
void element_flux(mesh_share const& share, std::vector<double> const& local_u, PetscInt e, double* values)
{
    // Sizes the array u, so a kind of element with more nodes than this needs a larger value here.
    constexpr int most = 10;  // nodes of the largest kind
    auto const n = static_cast<int>(share.nodes_per_element());
    // These are local ids, which index both local_u and the share's coordinates.
    PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * share.nodes_per_element();
    double u[most], q[dim], squares = 0.0;
    for (int i = 0; i < n; ++i) u[i] = local_u[static_cast<std::size_t>(nodes[i])];
    element_flux_of<dim>(*share.kind, p1_table_corners<PetscInt>{share.coordinates.data(), nodes, dim},
                         share.material[static_cast<std::size_t>(e)], u, q);
    for (int k = 0; k < dim; ++k) {
        values[k] = q[k];
        squares += q[k] * q[k];
    }
    values[dim] = std::sqrt(squares);
}

}  // namespace

PetscErrorCode element_flux_rows(MPI_Comm comm, mesh_share const& share, std::vector<double> const& u,
                                 table_slice const& connectivity, element_flux_slice* out)
{
    int const dim = share.dim, per = dim + 2;  // q, |q|, group
    auto const n = static_cast<PetscInt>(share.nodes_per_element());
    std::vector<double> local_u(static_cast<std::size_t>(share.local_count()));
    PetscFunctionBeginUser;
    // Gives local_u a value for every local node, ghosts included, because element_flux reads all
    // nodes of an element. The call is collective, so a rank without elements makes it too.
    PetscCall(fetch_rows(comm, share.owned, share.row_of_local, MPI_DOUBLE, u.data(), local_u.data()));

    std::vector<PetscInt> mine;  // the elements this rank computes
    std::map<std::pair<double, double>, PetscInt> first;
    for (PetscInt e = 0; e < share.element_count(); ++e) {
        // Local ids below share.owned are the owned nodes. A node has one owner, so of the ranks
        // holding copies of an element just one keeps it here.
        if (share.element_nodes[static_cast<std::size_t>(e * n)] >= share.owned) continue;
        mine.push_back(e);
        auto const key =
            std::make_pair(share.material[static_cast<std::size_t>(e)], share.source[static_cast<std::size_t>(e)]);
        // The element's row in the whole connectivity table, not its position in the share. The
        // minimum below makes the pair's first row independent of the order in which the share
        // holds its elements.
        PetscInt const row = share.element_row[static_cast<std::size_t>(e)];
        auto const inserted = first.emplace(key, row);
        if (!inserted.second) inserted.first->second = std::min(inserted.first->second, row);
    }
    std::map<std::pair<double, double>, PetscInt> numbers;
    PetscCall(number_pairs(comm, first, &numbers));
    // The map is empty either past the limit or when the mesh has no elements, and the second case
    // still counts as numbered.
    out->numbered = !numbers.empty() || connectivity.total_rows == 0;

    Vec rows;
    // The vector is split like the connectivity slices, per entries a row, so each row's results
    // end up on the rank that holds that row.
    PetscCall(VecCreateMPI(comm, connectivity.rows * per, connectivity.total_rows * per, &rows));
    std::vector<PetscInt> at(static_cast<std::size_t>(per));
    std::vector<double> values(static_cast<std::size_t>(per));
    for (PetscInt e : mine) {
        if (dim == 2)
            element_flux<2>(share, local_u, e, values.data());
        else
            element_flux<3>(share, local_u, e, values.data());
        auto const key =
            std::make_pair(share.material[static_cast<std::size_t>(e)], share.source[static_cast<std::size_t>(e)]);
        // The key is always found when numbered is true, since the loop over mine above put the
        // same pair into first. The group travels as a double beside the flux.
        values[static_cast<std::size_t>(dim + 1)] = out->numbered ? static_cast<double>(numbers[key]) : -1.0;
        // In 2D per is 4, so the element at row 5 fills entries 20 to 23.
        for (int k = 0; k < per; ++k)
            at[static_cast<std::size_t>(k)] = share.element_row[static_cast<std::size_t>(e)] * per + k;
        PetscCall(VecSetValues(rows, per, at.data(), values.data(), INSERT_VALUES));
    }
    // Assembly sends the entries set for other ranks to their holders. It is collective and must
    // finish before the array is read.
    PetscCall(VecAssemblyBegin(rows));
    PetscCall(VecAssemblyEnd(rows));
    PetscScalar const* held = nullptr;
    PetscCall(VecGetArrayRead(rows, &held));
    auto const count = static_cast<std::size_t>(connectivity.rows);
    out->q.resize(count * static_cast<std::size_t>(dim));
    out->magnitude.resize(count);
    out->group.resize(count);
    for (std::size_t r = 0; r < count; ++r) {
        // Each row holds dim flux components, then the magnitude, then the group, in the order the
        // loop above wrote them.
        double const* row = held + r * static_cast<std::size_t>(per);
        std::copy(row, row + dim, out->q.begin() + static_cast<std::ptrdiff_t>(r * static_cast<std::size_t>(dim)));
        out->magnitude[r] = row[dim];
        out->group[r] = row[dim + 1];
    }
    PetscCall(VecRestoreArrayRead(rows, &held));
    PetscCall(VecDestroy(&rows));
    PetscFunctionReturn(0);
}
