/*
 * Computes each linear boundary record's matrix and load once, then hands them out by matrix row.
 * The constructor stores the terms record after record and indexes, for each owned node, the
 * places where it occurs in a record. add_columns uses that index to extend a row's sparsity
 * pattern, and add_row uses it to sum the row's values, so both visit the same records.
 */
#include "convection_rows.h"

#include "mesh/boundary_role.h"
#include "mesh/p1_kernel.h"

#include <algorithm>
#include <numeric>

convection_rows::convection_rows(mesh_share const& share, double const determinant_sign)
{
    // Every boundary table of the mesh's dimension whose role adds a linear
    // matrix, in the registry's order (the check refused the others' records;
    // radiation comes in linearised, as convection records).
    for (input_table const& table : input_table_registry()) {
        boundary_role const& role = boundary_role_of(table);
        if (!table.is_boundary() || table.boundary_dim != share.dim || !role.has_matrix || !role.linear()) continue;
        n = node_columns(table, *share.kind);
        mesh_share::const_boundary_lists const lists = share.lists_of(table);
        auto const width = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(table.value_columns);
        std::size_t const first = nodes.size() / width, records = lists.values->size() / columns;
        nodes.insert(nodes.end(), lists.nodes->begin(), lists.nodes->end());
        // Sized before the loop takes pointers into these arrays; a record of n nodes has n x n
        // matrix entries and n loads.
        matrix.resize((first + records) * width * width);
        load.resize((first + records) * width);
        for (std::size_t r = first; r < first + records; ++r) {
            p1_table_corners<PetscInt> const corner{share.coordinates.data(), nodes.data() + r * width, share.dim};
            double* const m = matrix.data() + r * width * width;
            double* const l = load.data() + r * width;
            record_terms(role, lists.values->data() + (r - first) * columns, corner, n, share.dim, m, l);
            // Matrix and load take the same factor, so a sign of -1 negates both sides of the
            // equation together.
            for (std::size_t q = 0; q < width * width; ++q) m[q] *= determinant_sign;
            for (std::size_t j = 0; j < width; ++j) l[j] *= determinant_sign;
        }
    }
    // Counts go one place up, so the running sum turns them into offsets: with 3 owned nodes and
    // nodes {0, 1, 1, 2}, start becomes {0, 1, 3, 4} and node 1's positions are at[1] and at[2].
    // Ghosts get no row here.
    start.assign(static_cast<std::size_t>(share.owned) + 1, 0);
    for (PetscInt node : nodes)
        if (node < share.owned) ++start[static_cast<std::size_t>(node) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    at.resize(static_cast<std::size_t>(start.back()));
    std::vector<PetscInt> next(start.begin(), start.end() - 1);
    for (std::size_t q = 0; q < nodes.size(); ++q)
        if (nodes[q] < share.owned)
            at[static_cast<std::size_t>(next[static_cast<std::size_t>(nodes[q])]++)] = static_cast<PetscInt>(q);
}

void convection_rows::add_columns(PetscInt const i, std::vector<PetscInt>& pattern, std::size_t const from) const
{
    for (PetscInt p = start[static_cast<std::size_t>(i)]; p < start[static_cast<std::size_t>(i) + 1]; ++p) {
        auto const record = static_cast<std::size_t>(at[static_cast<std::size_t>(p)] / n);
        for (int k = 0; k < n; ++k) {
            PetscInt const node = nodes[record * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)];
            // Searches only from `from`, so entries put in earlier by other rows don't hide a
            // column this row needs.
            if (std::find(pattern.begin() + static_cast<std::ptrdiff_t>(from), pattern.end(), node) == pattern.end())
                pattern.push_back(node);
        }
    }
}

void convection_rows::add_row(PetscInt const i, std::vector<PetscInt> const& slot, std::vector<double>& values,
                              double& row_load) const
{
    auto const width = static_cast<std::size_t>(n);
    for (PetscInt p = start[static_cast<std::size_t>(i)]; p < start[static_cast<std::size_t>(i) + 1]; ++p) {
        auto const q = static_cast<std::size_t>(at[static_cast<std::size_t>(p)]);  // record x n + position
        std::size_t const record = q / width;
        // Position q's matrix row starts at q x n: with n = 2, q = 5 is record 2, position 1,
        // entries 10 and 11. `slot` must hold a valid index into `values` for every node of the
        // record, ghosts included.
        for (std::size_t k = 0; k < width; ++k)
            values[static_cast<std::size_t>(slot[static_cast<std::size_t>(nodes[record * width + k])])] +=
                matrix[q * width + k];
        row_load += load[q];
    }
}
