#include "check_distributed_mesh.h"

#include "fetch_rows.h"
#include "input/element_orientation_problem.h"
#include "input/undetermined_node_problem.h"
#include "lowest_row_reason.h"
#include "mesh/boundary_role.h"
#include "mesh/boundary_term_overflow.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

namespace {

// Element e's Jacobian determinant by the kernel the console program's
// check and both programs' element matrices use, so that the same elements
// count as degenerate and the reasons quote the same values.
double determinant(mesh_share const& share, PetscInt e)
{
    int const dim = share.dim;
    PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * share.nodes_per_element();
    return p1_determinant(dim, p1_table_corners<PetscInt>{share.coordinates.data(), nodes, dim});
}

// Element 0's determinant sets the sign; one of the ranks holding it says
// which. Then the library's rule over this rank's elements, the lowest row
// at fault over all ranks.
PetscErrorCode orientation_problem(MPI_Comm comm, mesh_share const& share, double* first_det, std::string* reason)
{
    int rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    auto const zero = std::find(share.element_row.begin(), share.element_row.end(), 0);
    int const holder = zero != share.element_row.end() ? rank : size;
    int from = size;
    PetscCallMPI(MPI_Allreduce(&holder, &from, 1, MPI_INT, MPI_MIN, comm));
    *first_det = rank == from ? determinant(share, zero - share.element_row.begin()) : 0.0;
    PetscCallMPI(MPI_Bcast(first_det, 1, MPI_DOUBLE, from, comm));
    element_fault const fault = lowest_misoriented_element(
        share.element_count(),
        [&](long long e) { return static_cast<long long>(share.element_row[static_cast<std::size_t>(e)]); },
        [&](long long e) { return determinant(share, static_cast<PetscInt>(e)); }, *first_det);
    PetscCall(lowest_row_reason(comm, fault.row < 0 ? no_row : fault.row, fault.reason, reason));
    PetscFunctionReturn(0);
}

// On quadratic elements, the console program's refusal of the lowest row
// whose edge nodes fold it: det J vanishes or takes another sign than
// element 0's vertices give at a point of its quadrature rule.
PetscErrorCode folded_element(MPI_Comm comm, mesh_share const& share, double first_det, std::string* reason)
{
    PetscFunctionBeginUser;
    int const expected = first_det > 0.0 ? 1 : -1;
    long long row = no_row;
    for (PetscInt e = 0; e < share.element_count(); ++e) {
        PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * share.nodes_per_element();
        p1_table_corners<PetscInt> const node{share.coordinates.data(), nodes, share.dim};
        int const sign = share.dim == 2 ? p2_jacobian_sign<2>(node) : p2_jacobian_sign<3>(node);
        if (sign != expected)
            row = std::min(row, static_cast<long long>(share.element_row[static_cast<std::size_t>(e)]));
    }
    PetscCall(lowest_row_reason(comm, row, row == no_row ? "" : element_fold_problem(row), reason));
    PetscFunctionReturn(0);
}

// Gathers `mine` (whole items of `width` entries of `unit` each) from every
// rank on rank 0, in rank order.
template <class value_type>
PetscErrorCode gather_on_zero(MPI_Comm comm, std::vector<value_type> const& mine, MPI_Datatype unit,
                              std::vector<value_type>* all)
{
    int rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    // Counted in the unit the data travels in.
    int const count = static_cast<int>(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size), 0), starts(static_cast<std::size_t>(size) + 1, 0);
    PetscCallMPI(MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, comm));
    std::partial_sum(counts.begin(), counts.end(), starts.begin() + 1);
    all->resize(rank == 0 ? static_cast<std::size_t>(starts.back()) : 0);
    PetscCallMPI(MPI_Gatherv(mine.data(), count, unit, all->data(), counts.data(), starts.data(), unit, 0, comm));
    PetscFunctionReturn(0);
}

// Rank 0 joins the ranks' items (parts that continue on other ranks, and
// each rank's worst whole part) through their links, pairs of global item
// numbers, and names the lowest node of a part that nothing anchors; the
// reason reaches every rank. Only parts and links travel, never the mesh.
PetscErrorCode merge_on_zero(MPI_Comm comm, std::vector<part_summary> const& mine, std::vector<PetscInt> const& links,
                             std::string* reason)
{
    int rank = 0;
    MPI_Datatype summary_type;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Type_contiguous(static_cast<int>(sizeof(part_summary)), MPI_BYTE, &summary_type));
    PetscCallMPI(MPI_Type_commit(&summary_type));
    std::vector<part_summary> all_parts;
    PetscCall(gather_on_zero(comm, mine, summary_type, &all_parts));
    PetscCallMPI(MPI_Type_free(&summary_type));
    std::vector<PetscInt> all_links;
    PetscCall(gather_on_zero(comm, links, MPIU_INT, &all_links));
    std::string found;
    if (rank == 0) {
        anchored_parts merged(all_parts.size());
        for (std::size_t p = 0; p < all_parts.size(); ++p) merged.add(p, all_parts[p]);
        for (std::size_t i = 0; i + 1 < all_links.size(); i += 2)
            merged.join(static_cast<std::size_t>(all_links[i]), static_cast<std::size_t>(all_links[i + 1]));
        found = merged.undetermined();
    }
    PetscCall(lowest_row_reason(comm, found.empty() ? no_row : 0, found, reason));
    PetscFunctionReturn(0);
}

// Calls `visit(table, lists, role, n)` for each boundary table of the
// share's dimension, in the registry's order (Neumann before convection),
// with n the node ids of its records on the share's kind of elements.
template <class visitor>
void for_each_boundary_table(mesh_share const& share, visitor&& visit)
{
    for (input_table const& table : input_table_registry())
        if (table.is_boundary() && table.boundary_dim == share.dim)
            visit(table, share.lists_of(table), boundary_role_of(table), node_columns(table, *share.kind));
}

// Record r of n nodes: its values, its nodes' coordinates and the length or
// area of its vertices' straight edge or flat face (a quadratic record's
// chord, as the console program judges its anchoring).
struct record_view {
    double const* values;
    p1_table_corners<PetscInt> corner;
    double chord_measure;
};

record_view record_at(mesh_share const& share, mesh_share::const_boundary_lists const& lists, input_table const& table,
                      int n, std::size_t r)
{
    p1_table_corners<PetscInt> const corner{share.coordinates.data(),
                                            lists.nodes->data() + r * static_cast<std::size_t>(n), share.dim};
    return {lists.values->data() + r * static_cast<std::size_t>(table.value_columns), corner,
            p1_facet_measure(corner, facet_nodes(table))};
}

// This rank's nodes joined by its elements, each owned node with its input
// id and whether an element holds it. Anchors are facts about nodes, true
// wherever a node is held: a Dirichlet value, or a convection record whose
// terms are not zero, on every node it touches. Every element and record
// that touches an owned node is on this rank, so an owned node's summary
// is whole here.
anchored_parts local_parts(mesh_share const& share, std::vector<char>* in_element)
{
    auto const local = static_cast<std::size_t>(share.local_count());
    std::size_t const per_element = share.nodes_per_element();
    anchored_parts parts(local);
    in_element->assign(local, 0);
    for (std::size_t e = 0; e < share.element_row.size(); ++e) {
        PetscInt const* nodes = share.element_nodes.data() + e * per_element;
        for (std::size_t k = 0; k < per_element; ++k) {
            (*in_element)[static_cast<std::size_t>(nodes[k])] = 1;
            parts.join(static_cast<std::size_t>(nodes[0]), static_cast<std::size_t>(nodes[k]));
        }
    }
    for (std::size_t l = 0; l < static_cast<std::size_t>(share.owned); ++l)
        parts.add(l, {false, static_cast<long long>(share.input_of_local[l]), (*in_element)[l] != 0});
    part_summary const anchor{true, -1, false};
    for (std::size_t l = 0; l < local; ++l)
        if (share.prescribed[l]) parts.add(l, anchor);
    for_each_boundary_table(share, [&](input_table const& table, mesh_share::const_boundary_lists const& lists,
                                       boundary_role const& role, int n) {
        auto const width = static_cast<std::size_t>(n);
        for (std::size_t r = 0; r < lists.nodes->size() / width; ++r) {
            record_view const record = record_at(share, lists, table, n, r);
            if (!record_anchors(role, record.values, record.chord_measure, facet_nodes(table))) continue;
            for (std::size_t k = 0; k < width; ++k)
                parts.add(static_cast<std::size_t>((*lists.nodes)[r * width + k]), anchor);
        }
    });
    return parts;
}

// Each rank joins its own elements' nodes by the library's union-find. A
// part holding a ghost of one of its elements continues on that ghost's
// owner, whose part of the node holds a ghost too (the element is on both
// ranks); every other part is whole on this rank and judged here. The parts
// that continue, each rank's worst whole part and the links between them
// (a ghost's part here, its owner's part of the node) are joined on rank 0:
// a few items a rank, whatever the mesh's size.
PetscErrorCode undetermined_part(MPI_Comm comm, mesh_share const& share, std::string* reason)
{
    int rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    std::vector<char> in_element;
    anchored_parts parts = local_parts(share, &in_element);
    auto const local = static_cast<std::size_t>(share.local_count());
    auto const owned = static_cast<std::size_t>(share.owned);
    std::vector<char> continues(local, 0);
    for (std::size_t l = owned; l < local; ++l)
        if (in_element[l]) continues[parts.find(l)] = 1;
    // Items: the continuing parts by their roots in local order, then the worst whole part.
    std::vector<PetscInt> item_of(local, -1);
    std::vector<part_summary> mine;
    for (std::size_t l = 0; l < local; ++l)
        if (continues[l] && parts.find(l) == l) {
            item_of[l] = static_cast<PetscInt>(mine.size());
            mine.push_back(parts.of(l));
        }
    for (std::size_t l = 0; l < local; ++l)
        if (continues[l] && parts.find(l) == l) parts.add(l, {true, -1, false});  // judged on rank 0
    part_summary const worst_whole = parts.lowest_undetermined();
    if (worst_whole.lowest >= 0) mine.push_back(worst_whole);
    PetscInt const count = static_cast<PetscInt>(mine.size());
    PetscInt offset = 0;
    PetscCallMPI(MPI_Exscan(&count, &offset, 1, MPIU_INT, MPI_SUM, comm));
    if (rank == 0) offset = 0;
    std::vector<PetscInt> global_item(owned, -1);
    for (std::size_t l = 0; l < owned; ++l) {
        PetscInt const item = item_of[parts.find(l)];
        if (item >= 0) global_item[l] = offset + item;
    }
    std::vector<PetscInt> ghosts(share.row_of_local.begin() + share.owned, share.row_of_local.end());
    std::vector<PetscInt> owner_item(ghosts.size());
    PetscCall(fetch_rows(comm, share.owned, ghosts, MPIU_INT, global_item.data(), owner_item.data()));
    std::vector<std::pair<PetscInt, PetscInt>> links;
    for (std::size_t g = 0; g < ghosts.size(); ++g)
        if (in_element[owned + g] && owner_item[g] >= 0)
            links.emplace_back(offset + item_of[parts.find(owned + g)], owner_item[g]);
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    std::vector<PetscInt> flat;
    flat.reserve(2 * links.size());
    for (auto const& [a, b] : links) flat.insert(flat.end(), {a, b});
    PetscCall(merge_on_zero(comm, mine, flat, reason));
    PetscFunctionReturn(0);
}

// The console program's refusal of a record whose terms overflow: the
// lowest such row of the first boundary table that has one, over every
// rank's records (a record on several ranks is the same row).
PetscErrorCode overflowing_record(MPI_Comm comm, mesh_share const& share, std::string* reason)
{
    PetscFunctionBeginUser;
    struct table_fault {
        input_table const* table;
        long long row;
    };
    std::vector<table_fault> faults;
    for_each_boundary_table(share, [&](input_table const& table, mesh_share::const_boundary_lists const& lists,
                                       boundary_role const& role, int n) {
        long long row = no_row;
        for (std::size_t r = 0; r < lists.nodes->size() / static_cast<std::size_t>(n); ++r) {
            record_view const record = record_at(share, lists, table, n, r);
            if (!record_terms_finite(role, record.values, record.corner, n, share.dim))
                row = std::min(row, static_cast<long long>((*lists.rows)[r]));
        }
        faults.push_back({&table, row});
    });
    reason->clear();
    for (table_fault const& fault : faults) {
        char const* const terms = boundary_role_of(*fault.table).record_overflow;
        PetscCall(lowest_row_reason(
            comm, fault.row, fault.row == no_row ? "" : record_overflow_problem(fault.table->file, fault.row, terms),
            reason));
        if (!reason->empty()) break;
    }
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode check_distributed_mesh(MPI_Comm comm, mesh_share const& share, int* orientation, std::string* reason)
{
    double first_det = 0.0;
    PetscFunctionBeginUser;
    *orientation = 0;
    PetscCall(orientation_problem(comm, share, &first_det, reason));
    if (reason->empty() && share.kind->nodes_per_element > share.kind->vertices)
        PetscCall(folded_element(comm, share, first_det, reason));
    if (reason->empty()) PetscCall(undetermined_part(comm, share, reason));
    if (reason->empty()) PetscCall(overflowing_record(comm, share, reason));
    if (reason->empty()) *orientation = first_det > 0.0 ? 1 : -1;
    PetscFunctionReturn(0);
}
