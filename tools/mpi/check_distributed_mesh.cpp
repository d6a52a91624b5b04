#include "check_distributed_mesh.h"

#include "fetch_rows.h"
#include "input/element_orientation_problem.h"
#include "input/undetermined_node_problem.h"
#include "lowest_row_reason.h"
#include "mesh/p1_kernel.h"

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

// Gathers `mine` (`count` entries of `unit` each) from every rank on rank 0, in rank order.
template <class value_type>
PetscErrorCode gather_on_zero(MPI_Comm comm, std::vector<value_type> const& mine, MPI_Datatype unit, int width,
                              std::vector<value_type>* all)
{
    int rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    int const count = static_cast<int>(mine.size()) / width;
    std::vector<int> counts(static_cast<std::size_t>(size), 0), starts(static_cast<std::size_t>(size) + 1, 0);
    PetscCallMPI(MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, comm));
    std::partial_sum(counts.begin(), counts.end(), starts.begin() + 1);
    all->resize(rank == 0 ? static_cast<std::size_t>(starts.back()) * static_cast<std::size_t>(width) : 0);
    PetscCallMPI(MPI_Gatherv(mine.data(), count, unit, all->data(), counts.data(), starts.data(), unit, 0, comm));
    PetscFunctionReturn(0);
}

// Rank 0 joins every rank's parts through their links and names the lowest
// node of a part that nothing anchors; the reason reaches every rank.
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
    PetscCall(gather_on_zero(comm, mine, summary_type, 1, &all_parts));
    PetscCallMPI(MPI_Type_free(&summary_type));
    std::vector<PetscInt> all_links;
    PetscCall(gather_on_zero(comm, links, MPIU_INT, 2, &all_links));
    std::string found;
    if (rank == 0) {
        anchored_parts merged(all_parts.size());
        for (std::size_t p = 0; p < all_parts.size(); ++p) merged.add(p, all_parts[p]);
        for (std::size_t i = 0; i < all_links.size(); i += 2)
            merged.join(static_cast<std::size_t>(all_links[i]), static_cast<std::size_t>(all_links[i + 1]));
        found = merged.undetermined();
    }
    PetscCall(lowest_row_reason(comm, found.empty() ? no_row : 0, found, reason));
    PetscFunctionReturn(0);
}

// This rank's parts: its nodes joined by its elements, each part with its
// lowest owned input node and whether a Dirichlet node or a convection
// record with h > 0 (through its first node) anchors it.
anchored_parts local_parts(mesh_share const& share)
{
    auto const local = static_cast<std::size_t>(share.local_count());
    std::size_t const per_element = share.nodes_per_element();
    anchored_parts parts(local);
    std::vector<char> in_element(local, 0);
    for (std::size_t e = 0; e < share.element_row.size(); ++e) {
        PetscInt const* nodes = share.element_nodes.data() + e * per_element;
        for (std::size_t k = 0; k < per_element; ++k) {
            in_element[static_cast<std::size_t>(nodes[k])] = 1;
            parts.join(static_cast<std::size_t>(nodes[0]), static_cast<std::size_t>(nodes[k]));
        }
    }
    for (std::size_t l = 0; l < static_cast<std::size_t>(share.owned); ++l)
        parts.add(l, {false, static_cast<long long>(share.input_of_local[l]), in_element[l] != 0});
    part_summary const anchor{true, -1, false};
    for (std::size_t l = 0; l < local; ++l)
        if (share.prescribed[l]) parts.add(l, anchor);
    for (auto const& [nodes, values, width] : {std::tuple{&share.line_convection_nodes, &share.line_convection, 2},
                                               std::tuple{&share.surf_convection_nodes, &share.surf_convection, 3}})
        for (std::size_t r = 0; 2 * r < values->size(); ++r)
            if ((*values)[2 * r] > 0.0) parts.add(static_cast<std::size_t>((*nodes)[r * width]), anchor);
    return parts;
}

// Each rank finds its parts with the library's union-find over its
// elements; parts of different ranks joined through shared nodes are merged
// on rank 0 by the same union-find, which sees only the parts and their
// links, never the mesh.
PetscErrorCode undetermined_part(MPI_Comm comm, mesh_share const& share, std::string* reason)
{
    int rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    anchored_parts parts = local_parts(share);
    // Parts numbered across ranks, by their roots in local order.
    auto const local = static_cast<std::size_t>(share.local_count());
    std::vector<PetscInt> part_of(local, -1);
    std::vector<part_summary> mine;
    for (std::size_t l = 0; l < local; ++l)
        if (parts.find(l) == l) {
            part_of[l] = static_cast<PetscInt>(mine.size());
            mine.push_back(parts.of(l));
        }
    PetscInt const count = static_cast<PetscInt>(mine.size());
    PetscInt offset = 0;
    PetscCallMPI(MPI_Exscan(&count, &offset, 1, MPIU_INT, MPI_SUM, comm));
    if (rank == 0) offset = 0;
    std::vector<PetscInt> global_part(local);
    for (std::size_t l = 0; l < local; ++l) global_part[l] = offset + part_of[parts.find(l)];
    // Links: a ghost's part here and its owner's part of the same node.
    std::vector<PetscInt> ghosts(share.row_of_local.begin() + share.owned, share.row_of_local.end());
    std::vector<PetscInt> owner_part(ghosts.size());
    PetscCall(fetch_rows(comm, share.owned, ghosts, MPIU_INT, global_part.data(), owner_part.data()));
    std::vector<std::pair<PetscInt, PetscInt>> links;
    for (std::size_t g = 0; g < ghosts.size(); ++g)
        links.emplace_back(global_part[static_cast<std::size_t>(share.owned) + g], owner_part[g]);
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    std::vector<PetscInt> flat;
    for (auto const& [a, b] : links) flat.insert(flat.end(), {a, b});
    PetscCall(merge_on_zero(comm, mine, flat, reason));
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode check_distributed_mesh(MPI_Comm comm, mesh_share const& share, int* orientation, std::string* reason)
{
    double first_det = 0.0;
    PetscFunctionBeginUser;
    *orientation = 0;
    PetscCall(orientation_problem(comm, share, &first_det, reason));
    if (reason->empty()) PetscCall(undetermined_part(comm, share, reason));
    if (reason->empty()) *orientation = first_det > 0.0 ? 1 : -1;
    PetscFunctionReturn(0);
}
