#include "record_warnings.h"

#include "input/warning_texts.h"
#include "lowest_row_reason.h"
#include "mesh/boundary_role.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// The elements of each owned node, as offsets into share.element_row.
struct owned_node_elements {
    std::vector<PetscInt> start, elements;

    explicit owned_node_elements(mesh_share const& share)
    {
        auto const owned = static_cast<std::size_t>(share.owned);
        std::size_t const per_element = share.nodes_per_element();
        start.assign(owned + 1, 0);
        for (PetscInt node : share.element_nodes)
            if (node < share.owned) ++start[static_cast<std::size_t>(node) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        elements.resize(static_cast<std::size_t>(start.back()));
        std::vector<PetscInt> next(start.begin(), start.end() - 1);
        for (std::size_t q = 0; q < share.element_nodes.size(); ++q) {
            PetscInt const node = share.element_nodes[q];
            if (node < share.owned)
                elements[static_cast<std::size_t>(next[static_cast<std::size_t>(node)]++)] =
                    static_cast<PetscInt>(q / per_element);
        }
    }
};

using record_key = std::array<PetscInt, 3>;  // sorted global rows of the record's nodes

// One table's findings on this rank: the lowest row off the boundary with its
// uses, the lowest repeated row with its twin, and the counts.
struct table_findings {
    long long off_row = no_row, repeated_row = no_row, twin = -1;
    int off_uses = 0;
    unsigned long long counts[2] = {0, 0};  // off the boundary, repeated
    std::size_t off_record = 0, repeated_record = 0;
};

// Records of n node ids, matched by their first `vertices` (a quadratic
// record's edge nodes follow them).
table_findings judge(mesh_share const& share, owned_node_elements const& around,
                     mesh_share::const_boundary_lists const& lists, int n, int vertices)
{
    table_findings found;
    auto const stride = static_cast<std::size_t>(n), width = static_cast<std::size_t>(vertices);
    std::size_t const per_element = share.nodes_per_element(), records = lists.nodes->size() / stride;
    std::vector<std::pair<record_key, std::size_t>> judged;  // (key, record), this rank's to judge
    for (std::size_t r = 0; r < records; ++r) {
        PetscInt const* nodes = lists.nodes->data() + r * stride;
        std::size_t lowest = 0;
        for (std::size_t k = 1; k < width; ++k)
            if (share.row_of_local[static_cast<std::size_t>(nodes[k])] <
                share.row_of_local[static_cast<std::size_t>(nodes[lowest])])
                lowest = k;
        if (nodes[lowest] >= share.owned) continue;  // its owner judges it
        record_key key{-1, -1, -1};
        for (std::size_t k = 0; k < width; ++k) key[k] = share.row_of_local[static_cast<std::size_t>(nodes[k])];
        std::sort(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(width));
        judged.emplace_back(key, r);
        // The elements around its lowest node that hold all its nodes; a
        // record naming a node twice is no element's side.
        int uses = 0;
        bool const distinct = std::adjacent_find(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(width)) ==
                              key.begin() + static_cast<std::ptrdiff_t>(width);
        auto const node = static_cast<std::size_t>(nodes[lowest]);
        for (PetscInt q = around.start[node]; distinct && q < around.start[node + 1]; ++q) {
            PetscInt const* element =
                share.element_nodes.data() +
                static_cast<std::size_t>(around.elements[static_cast<std::size_t>(q)]) * per_element;
            bool holds = true;
            for (std::size_t k = 0; k < width && holds; ++k)
                holds = std::find(element, element + per_element, nodes[k]) != element + per_element;
            uses += holds ? 1 : 0;
        }
        if (uses == 1) continue;
        ++found.counts[0];
        auto const row = static_cast<long long>((*lists.rows)[r]);
        if (row < found.off_row) found.off_row = row, found.off_uses = uses, found.off_record = r;
    }
    // Records listing one node set sit side by side once sorted, earliest row first.
    auto const row_of = [&](std::size_t r) { return static_cast<long long>((*lists.rows)[r]); };
    std::sort(judged.begin(), judged.end(), [&](auto const& a, auto const& b) {
        return a.first != b.first ? a.first < b.first : row_of(a.second) < row_of(b.second);
    });
    // `first` is the earliest record of the run of equal node sets that i is in.
    for (std::size_t i = 1, first = 0; i < judged.size(); ++i) {
        if (judged[i].first != judged[first].first) first = i;
        if (first == i) continue;
        ++found.counts[1];
        long long const row = row_of(judged[i].second);
        if (row < found.repeated_row)
            found.repeated_row = row, found.twin = row_of(judged[first].second),
            found.repeated_record = judged[i].second;
    }
    return found;
}

}  // namespace

PetscErrorCode record_warnings(MPI_Comm comm, mesh_share const& share, std::vector<std::string>* lines)
{
    PetscFunctionBeginUser;
    lines->clear();
    owned_node_elements const around(share);
    for (input_table const& table : input_table_registry()) {
        if (!table.is_boundary() || table.boundary_dim != share.dim) continue;
        mesh_share::const_boundary_lists const lists = share.lists_of(table);
        int const n = node_columns(table, *share.kind), vertices = facet_nodes(table);
        table_findings const found = judge(share, around, lists, n, vertices);
        unsigned long long total[2] = {0, 0};
        PetscCallMPI(MPI_Allreduce(found.counts, total, 2, MPI_UNSIGNED_LONG_LONG, MPI_SUM, comm));
        // A record's nodes as its row lists them, by their input ids.
        auto const listed = [&](std::size_t r) {
            std::string nodes;
            for (int k = 0; k < n; ++k)
                nodes += " " + std::to_string(share.input_of_local[static_cast<std::size_t>(
                                   (*lists.nodes)[r * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)])]);
            return nodes;
        };
        char const* const term = boundary_role_of(table).word;
        // Off the boundary, then repeated: the lowest row here, the line this rank gives for it.
        std::pair<long long, std::string> const findings[2] = {
            {found.off_row, found.off_row == no_row
                                ? ""
                                : record_off_boundary_warning(table.file, found.off_row, listed(found.off_record),
                                                              found.off_uses, total[0], vertices, term)},
            {found.repeated_row,
             found.repeated_row == no_row
                 ? ""
                 : repeated_record_warning(table.file, found.repeated_row, listed(found.repeated_record), found.twin,
                                           total[1], vertices, term)}};
        for (int kind = 0; kind < 2; ++kind) {
            if (total[kind] == 0) continue;
            std::string line;
            PetscCall(lowest_row_reason(comm, findings[kind].first, findings[kind].second, &line));
            lines->push_back(line);
        }
    }
    PetscFunctionReturn(0);
}
