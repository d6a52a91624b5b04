#include "curve_order.h"

#include "exchange_records.h"
#include "fetch_rows.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The bits of v spread to every third (3D) or every second (2D) place, by
// the usual halving masks.
std::uint64_t spread(std::uint64_t v, int const dim)
{
    struct step {
        int shift;
        std::uint64_t mask;
    };
    static constexpr step three[] = {{32, 0x1f00000000ffffULL},
                                     {16, 0x1f0000ff0000ffULL},
                                     {8, 0x100f00f00f00f00fULL},
                                     {4, 0x10c30c30c30c30c3ULL},
                                     {2, 0x1249249249249249ULL}};
    static constexpr step two[] = {{16, 0x0000ffff0000ffffULL},
                                   {8, 0x00ff00ff00ff00ffULL},
                                   {4, 0x0f0f0f0f0f0f0f0fULL},
                                   {2, 0x3333333333333333ULL},
                                   {1, 0x5555555555555555ULL}};
    v &= dim == 3 ? 0x1fffff : 0xffffffff;
    for (step const& s : dim == 3 ? three : two) v = (v | v << s.shift) & s.mask;
    return v;
}

// A node's key and an id that breaks ties (its input id or its row).
struct keyed_id {
    std::uint64_t key;
    PetscInt id;
};

bool curve_before(keyed_id const& a, keyed_id const& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; }

// Keys are 63 bits in 3D (21 a coordinate) and 64 in 2D; a histogram cell
// is a key's top bits.
constexpr int cell_bits = 16;
std::size_t cell_of(std::uint64_t key) { return static_cast<std::size_t>(key >> (64 - cell_bits)); }

}  // namespace

PetscErrorCode curve_keys(MPI_Comm comm, table_slice const& coordinates, std::vector<std::uint64_t>* keys)
{
    int const dim = coordinates.columns;
    auto const rows = static_cast<std::size_t>(coordinates.rows);
    PetscFunctionBeginUser;
    keys->assign(rows, 0);
    int known = dim == 2 || dim == 3 ? 1 : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &known, 1, MPI_INT, MPI_MIN, comm));
    if (!known) PetscFunctionReturn(0);
    double low[3], high[3];
    for (int k = 0; k < dim; ++k) {
        low[k] = std::numeric_limits<double>::max();
        high[k] = std::numeric_limits<double>::lowest();
    }
    for (std::size_t i = 0; i < rows; ++i)
        for (int k = 0; k < dim; ++k) {
            double const x = coordinates(static_cast<PetscInt>(i), k);
            if (x < low[k]) low[k] = x;
            if (x > high[k]) high[k] = x;
        }
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, low, dim, MPI_DOUBLE, MPI_MIN, comm));
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, high, dim, MPI_DOUBLE, MPI_MAX, comm));
    // 3D keys sit in the top 63 bits, so that the histogram's cells are a key's top bits in both.
    double const cells = dim == 3 ? double((1 << 21) - 1) : double(0xffffffffu);
    int const shift = dim == 3 ? 1 : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint64_t key = 0;
        for (int k = 0; k < dim; ++k) {
            double const extent = high[k] - low[k];
            double const x = coordinates(static_cast<PetscInt>(i), k);
            // A flat box and anything not finite land at cell 0.
            double const t = extent > 0.0 && x >= low[k] ? std::min(1.0, (x - low[k]) / extent) : 0.0;
            auto const cell = static_cast<std::uint64_t>(t * cells);
            key |= spread(cell, dim) << (dim - 1 - k);
        }
        (*keys)[i] = key << shift;
    }
    PetscFunctionReturn(0);
}

PetscErrorCode curve_positions(MPI_Comm comm, std::vector<std::uint64_t> const& keys, PetscInt const first_node,
                               std::vector<PetscInt>* position_of_block_node, std::vector<PetscInt>* curve_starts)
{
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    // Cells of the curve to ranks: each rank a run of cells holding about
    // an equal share of the nodes.
    std::vector<PetscInt> histogram(std::size_t{1} << cell_bits, 0);
    for (std::uint64_t key : keys) ++histogram[cell_of(key)];
    PetscCallMPI(
        MPI_Allreduce(MPI_IN_PLACE, histogram.data(), static_cast<int>(histogram.size()), MPIU_INT, MPI_SUM, comm));
    long long total = 0;
    for (PetscInt c : histogram) total += c;
    std::vector<int> rank_of_cell(histogram.size());
    long long before = 0;
    for (std::size_t c = 0; c < histogram.size(); ++c) {
        long long const middle = 2 * before + histogram[c];  // twice the cell's middle
        rank_of_cell[c] = total == 0 ? 0 : static_cast<int>(std::min<long long>(size - 1, middle * size / (2 * total)));
        before += histogram[c];
    }
    curve_starts->assign(static_cast<std::size_t>(size) + 1, 0);
    for (std::size_t c = 0; c < histogram.size(); ++c)
        (*curve_starts)[static_cast<std::size_t>(rank_of_cell[c]) + 1] += histogram[c];
    for (int r = 0; r < size; ++r)
        (*curve_starts)[static_cast<std::size_t>(r) + 1] += (*curve_starts)[static_cast<std::size_t>(r)];

    // Each node to its cell's rank, which puts its run in curve order.
    std::vector<keyed_id> run;
    PetscCall(exchange_records<keyed_id>(
        comm, 1, keys.size(),
        [&](std::size_t i, std::vector<int>& ranks) { ranks.assign(1, rank_of_cell[cell_of(keys[i])]); },
        [&](std::size_t i, keyed_id* out) {
            *out = {keys[i], first_node + static_cast<PetscInt>(i)};
        },
        &run));
    std::sort(run.begin(), run.end(), curve_before);
    // Back to the nodes' input blocks: (input id, position).
    std::vector<PetscInt> starts(static_cast<std::size_t>(size) + 1, 0);
    PetscInt const count = static_cast<PetscInt>(keys.size());
    PetscCallMPI(MPI_Allgather(&first_node, 1, MPIU_INT, starts.data(), 1, MPIU_INT, comm));
    starts.back() = curve_starts->back();
    PetscInt const first_position = (*curve_starts)[static_cast<std::size_t>(rank)];
    std::vector<PetscInt> placed;
    PetscCall(exchange_records<PetscInt>(
        comm, 2, run.size(),
        [&](std::size_t p, std::vector<int>& ranks) { ranks.assign(1, owner_of(starts, run[p].id)); },
        [&](std::size_t p, PetscInt* out) {
            out[0] = run[p].id;
            out[1] = first_position + static_cast<PetscInt>(p);
        },
        &placed));
    position_of_block_node->assign(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < placed.size(); i += 2)
        (*position_of_block_node)[static_cast<std::size_t>(placed[i] - first_node)] = placed[i + 1];
    PetscFunctionReturn(0);
}

PetscErrorCode order_rows_along_curve(MPI_Comm comm, std::vector<std::uint64_t> const& keys, node_numbering* numbering)
{
    PetscMPIInt rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    // Each row's key goes to the rank owning the row, which sorts its rows.
    std::vector<keyed_id> arrived;
    PetscCall(exchange_records<keyed_id>(
        comm, 1, keys.size(),
        [&](std::size_t i, std::vector<int>& ranks) {
            ranks.assign(1, owner_of(numbering->first_rows, numbering->row_of_block_node[i]));
        },
        [&](std::size_t i, keyed_id* out) {
            *out = {keys[i], numbering->row_of_block_node[i]};
        },
        &arrived));
    std::sort(arrived.begin(), arrived.end(), curve_before);
    PetscInt const first = numbering->first_rows[static_cast<std::size_t>(rank)];
    std::vector<PetscInt> row_of_old(arrived.size());
    for (std::size_t p = 0; p < arrived.size(); ++p)
        row_of_old[static_cast<std::size_t>(arrived[p].id - first)] = first + static_cast<PetscInt>(p);
    // Each block node's new row, from the rank owning its old row.
    std::vector<PetscInt> renumbered(keys.size());
    PetscCall(fetch_rows(comm, static_cast<PetscInt>(row_of_old.size()), numbering->row_of_block_node, MPIU_INT,
                         row_of_old.data(), renumbered.data()));
    numbering->row_of_block_node = std::move(renumbered);
    PetscFunctionReturn(0);
}
