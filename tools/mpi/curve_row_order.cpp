/*
 * Gives each node of the local slice a Morton key, sends key and current row to the rank owning
 * that row, sorts there, and numbers the sorted rows consecutively from the rank's first row. The
 * new rows come back through fetch_rows, which is asked by old row, so row_of_block_node has to
 * keep the old rows until that call is done. first_rows is only read, which is why no row changes
 * owner.
 */
#include "curve_row_order.h"

#include "exchange_records.h"
#include "fetch_rows.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The bits of v spread to every third (3D) or every second (2D) place.
std::uint64_t spread3(std::uint64_t v)
{
    // Three coordinates of 21 bits fill 63 bits of the key; higher bits would run into each other.
    // For example v = 5 (bits 0 and 2) ends as 65 (bits 0 and 6).
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

std::uint64_t spread2(std::uint64_t v)
{
    // Two coordinates of 32 bits fill the key exactly. For example v = 5 (bits 0 and 2) ends as 17
    // (bits 0 and 4).
    v &= 0xffffffff;
    v = (v | v << 16) & 0x0000ffff0000ffffULL;
    v = (v | v << 8) & 0x00ff00ff00ff00ffULL;
    v = (v | v << 4) & 0x0f0f0f0f0f0f0f0fULL;
    v = (v | v << 2) & 0x3333333333333333ULL;
    v = (v | v << 1) & 0x5555555555555555ULL;
    return v;
}

struct keyed_row {
    std::uint64_t key;
    PetscInt row;
};

}  // namespace

PetscErrorCode order_rows_along_curve(MPI_Comm comm, table_slice const& coordinates, node_numbering* numbering)
{
    PetscMPIInt rank = 0;
    int const dim = coordinates.columns;
    auto const rows = static_cast<std::size_t>(coordinates.rows);
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    // This return comes before the first reduction, so the ranks must agree on the column count,
    // or those that go on would wait in MPI_Allreduce.
    if (dim < 2 || dim > 3) PetscFunctionReturn(0);
    // The box of every node, to scale each coordinate to the curve's grid.
    double low[3], high[3];
    // A rank without rows keeps these start values, which leave the minimum and maximum of the
    // others unchanged.
    for (int k = 0; k < dim; ++k) {
        low[k] = std::numeric_limits<double>::max();
        high[k] = std::numeric_limits<double>::lowest();
    }
    for (std::size_t i = 0; i < rows; ++i)
        for (int k = 0; k < dim; ++k) {
            double const x = coordinates(static_cast<PetscInt>(i), k);
            // The running bound is the first argument, so a NaN coordinate, for which the
            // comparison is false, leaves it as it was.
            low[k] = std::min(low[k], x);
            high[k] = std::max(high[k], x);
        }
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, low, dim, MPI_DOUBLE, MPI_MIN, comm));
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, high, dim, MPI_DOUBLE, MPI_MAX, comm));
    // The highest cell number, not the number of cells: t = 1 then gives a number that still fits
    // the mask instead of wrapping to 0.
    double const cells = dim == 3 ? double((1 << 21) - 1) : double(0xffffffffu);
    auto const key_of = [&](std::size_t i) {
        std::uint64_t key = 0;
        for (int k = 0; k < dim; ++k) {
            double const extent = high[k] - low[k];
            double const x = coordinates(static_cast<PetscInt>(i), k);
            // NaN and a flat box land at 0.
            double const t = extent > 0.0 && x >= low[k] ? std::min(1.0, (x - low[k]) / extent) : 0.0;
            auto const cell = static_cast<std::uint64_t>(t * cells);
            // Coordinate k takes bits k, k + dim, k + 2 dim and so on. In 2D, cells (3, 1) give 5
            // | 1 << 1 = 7.
            key |= (dim == 3 ? spread3(cell) : spread2(cell)) << k;
        }
        return key;
    };

    // Each row's key goes to the rank owning the row, which sorts its rows.
    std::vector<keyed_row> arrived;
    PetscCall(exchange_records<keyed_row>(
        comm, 1, rows,
        [&](std::size_t i, std::vector<int>& ranks) {
            ranks.assign(1, owner_of(numbering->first_rows, numbering->row_of_block_node[i]));
        },
        [&](std::size_t i, keyed_row* out) {
            *out = {key_of(i), numbering->row_of_block_node[i]};
        },
        &arrived));
    // Rows are distinct, so breaking ties by row gives one possible order, whatever order the
    // records arrived in.
    std::sort(arrived.begin(), arrived.end(),
              [](keyed_row const& a, keyed_row const& b) { return a.key != b.key ? a.key < b.key : a.row < b.row; });
    PetscInt const first = numbering->first_rows[static_cast<std::size_t>(rank)];
    // Indexed by old row less first. With first = 100 and sorted old rows 102, 100, 101 it becomes
    // {101, 102, 100}. Each owned row must arrive exactly once, or the indices would leave gaps or
    // run past the end.
    std::vector<PetscInt> row_of_old(arrived.size());
    for (std::size_t p = 0; p < arrived.size(); ++p)
        row_of_old[static_cast<std::size_t>(arrived[p].row - first)] = first + static_cast<PetscInt>(p);

    // Each block node's new row, from the rank owning its old row.
    std::vector<PetscInt> renumbered(rows);
    PetscCall(fetch_rows(comm, static_cast<PetscInt>(row_of_old.size()), numbering->row_of_block_node, MPIU_INT,
                         row_of_old.data(), renumbered.data()));
    numbering->row_of_block_node = std::move(renumbered);
    PetscFunctionReturn(0);
}
