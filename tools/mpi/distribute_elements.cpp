/*
 * Packs each element of the local connectivity slice with its material, source and optional curve,
 * sends it to the ranks owning its nodes, and unpacks the arrivals into the share's parallel
 * arrays. The value tables are cut at other rows than the connectivity, so aligned_column brings
 * them to the same rows first. send_elements picks a record size that fits the element kind. An
 * element whose nodes have several owners is held by each of them.
 */
#include "distribute_elements.h"

#include "exchange_records.h"
#include "fetch_rows.h"
#include "partition_nodes.h"

#include <algorithm>
#include <numeric>

namespace {

// Column `column` of `table`'s rows, re-sliced to the rows this rank holds
// of `rows_of` (the element tables are split by bytes, each its own way).
PetscErrorCode aligned_column(MPI_Comm comm, table_slice const& table, int column, table_slice const& rows_of,
                              std::vector<double>* values)
{
    PetscFunctionBeginUser;
    std::vector<double> held(static_cast<std::size_t>(table.rows));
    for (PetscInt r = 0; r < table.rows; ++r) held[static_cast<std::size_t>(r)] = table(r, column);
    std::vector<PetscInt> wanted(static_cast<std::size_t>(rows_of.rows));
    // The wanted rows are global row numbers. If rows_of holds rows 10 to 14 and this rank's slice
    // of the table rows 8 to 11, rows 12 to 14 come from other ranks.
    std::iota(wanted.begin(), wanted.end(), rows_of.first_row);
    values->resize(wanted.size());
    PetscCall(fetch_rows(comm, table.rows, wanted, MPI_DOUBLE, held.data(), values->data()));
    PetscFunctionReturn(0);
}

// Ids as integers beside the two values: 40 bytes a tetrahedron instead of
// 56 as doubles; as many ids as the largest kind of the mesh's sort needs.
template <int most_nodes>
struct element_record {
    // A kind with fewer nodes than most_nodes leaves the last entries unset; the receiver copies
    // only the first nodes_per_element.
    PetscInt row, nodes[most_nodes];
    double material, source;
    int curve;
};

// most_nodes must be at least the kind's nodes_per_element, or the copy into out->nodes would run
// past the array.
template <int most_nodes>
PetscErrorCode send_elements_of(MPI_Comm comm, input_slices const& slices, PetscInt const* rows, mesh_share* share)
{
    using element_record = ::element_record<most_nodes>;
    table_slice const& conn = slices.connectivity;
    int const per_element = share->kind->nodes_per_element;
    std::vector<double> material, source, curve;
    std::vector<element_record> in;
    // Decided by the whole table's row count, not this rank's, so that a rank with an empty slice
    // still joins the collective aligned_column below.
    bool const curves = slices.element_curves.total_rows > 0;
    PetscFunctionBeginUser;
    PetscCall(aligned_column(comm, slices.material, 0, conn, &material));
    PetscCall(aligned_column(comm, slices.source, 0, conn, &source));
    if (curves) PetscCall(aligned_column(comm, slices.element_curves, 0, conn, &curve));
    PetscCall(exchange_records<element_record>(
        comm, 1, static_cast<std::size_t>(conn.rows),
        [&](std::size_t e, std::vector<int>& ranks) {
            // Element e's nodes start at e * per_element: with 4 nodes an element, element 2 has
            // rows[8] to rows[11].
            owners_of(share->first_rows, rows + e * per_element, per_element, ranks);
        },
        [&](std::size_t e, element_record* out) {
            // The element's row in the whole input table, which still identifies it after it has
            // moved to another rank.
            out->row = conn.first_row + static_cast<PetscInt>(e);
            std::copy(rows + e * per_element, rows + (e + 1) * per_element, out->nodes);
            out->material = material[e];
            out->source = source[e];
            out->curve = curves ? static_cast<int>(curve[e]) : -1;
        },
        &in));
    share->element_row.resize(in.size());
    share->element_nodes.resize(in.size() * static_cast<std::size_t>(per_element));
    share->material.resize(in.size());
    share->source.resize(in.size());
    // Stays empty without a curve table; distribute_mesh tests for that before it reorders the
    // array.
    share->element_curve.assign(curves ? in.size() : 0, -1);
    for (std::size_t e = 0; e < in.size(); ++e) {
        share->element_row[e] = in[e].row;
        // These are still global rows; fetch_ghosts turns them into local ids.
        std::copy(in[e].nodes, in[e].nodes + per_element,
                  share->element_nodes.begin() + static_cast<std::ptrdiff_t>(e * per_element));
        share->material[e] = in[e].material;
        share->source[e] = in[e].source;
        if (curves) share->element_curve[e] = in[e].curve;
    }
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode send_elements(MPI_Comm comm, input_slices const& slices, PetscInt const* rows, mesh_share* share)
{
    PetscFunctionBeginUser;
    // The linear kinds' records stay small: they are most of what travels.
    if (share->kind->nodes_per_element <= 4)
        PetscCall(send_elements_of<4>(comm, slices, rows, share));
    else
        PetscCall(send_elements_of<10>(comm, slices, rows, share));
    PetscFunctionReturn(0);
}
