#include "check_distributed_mesh.h"

#include "fetch_rows.h"
#include "input/element_orientation_problem.h"
#include "input/undetermined_node_problem.h"
#include "lowest_row_reason.h"
#include "mesh/element_jacobian_determinant.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// Element e's Jacobian determinant as the console program computes it (LU
// of the edge matrix), so that the same elements count as degenerate and
// the reasons quote the same values.
double console_determinant(mesh_share const& share, PetscInt e)
{
    int const dim = share.dim;
    PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * (dim + 1);
    return jacobian_determinant_of(dim, [&](int i, int k) {
        return share.coordinates[static_cast<std::size_t>(nodes[i]) * dim + static_cast<std::size_t>(k)];
    });
}

// Whether element e's determinant is clearly finite, non-zero and of the
// sign `sign`, by the cheap closed form: its value is then within rounding
// of the LU's, far from zero relative to the edge lengths, so both agree.
// Anything less clear goes to the console program's own computation.
bool clearly_oriented(mesh_share const& share, PetscInt e, double sign)
{
    int const dim = share.dim;
    PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * (dim + 1);
    double const* last = share.coordinates.data() + static_cast<std::size_t>(nodes[dim]) * dim;
    double edge[3][3] = {};
    double scale = 1.0;
    for (int i = 0; i < dim; ++i) {
        double const* p = share.coordinates.data() + static_cast<std::size_t>(nodes[i]) * dim;
        double norm = 0.0;
        for (int k = 0; k < dim; ++k) {
            edge[i][k] = p[k] - last[k];
            norm += edge[i][k] * edge[i][k];
        }
        scale *= std::sqrt(norm);
    }
    double const det = dim == 2 ? edge[0][0] * edge[1][1] - edge[0][1] * edge[1][0]
                                : edge[0][0] * (edge[1][1] * edge[2][2] - edge[1][2] * edge[2][1]) -
                                      edge[0][1] * (edge[1][0] * edge[2][2] - edge[1][2] * edge[2][0]) +
                                      edge[0][2] * (edge[1][0] * edge[2][1] - edge[1][1] * edge[2][0]);
    return std::isfinite(scale) && det * sign > 1e-8 * scale;
}

std::string orientation_problem(MPI_Comm comm, mesh_share const& share, double& first_det)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    PetscInt const count = share.element_count();
    // Element 0 sets the sign; one of the ranks holding it says which.
    auto const zero = std::find(share.element_row.begin(), share.element_row.end(), 0);
    int const holder = zero != share.element_row.end() ? rank : size;
    int from = size;
    MPI_Allreduce(&holder, &from, 1, MPI_INT, MPI_MIN, comm);
    first_det = rank == from ? console_determinant(share, zero - share.element_row.begin()) : 0.0;
    MPI_Bcast(&first_det, 1, MPI_DOUBLE, from, comm);
    double const sign = first_det > 0.0 ? 1.0 : -1.0;

    long long row = no_row;
    std::string reason;
    for (PetscInt e = 0; e < count; ++e) {
        long long const r = share.element_row[static_cast<std::size_t>(e)];
        if (r >= row || clearly_oriented(share, e, sign)) continue;
        std::string problem = element_orientation_problem(r, console_determinant(share, e), first_det);
        if (!problem.empty()) {
            row = r;
            reason = std::move(problem);
        }
    }
    return lowest_row_reason(comm, row, reason);
}

int find(std::vector<PetscInt>& parent, PetscInt x)
{
    while (parent[static_cast<std::size_t>(x)] != x) {
        PetscInt& up = parent[static_cast<std::size_t>(x)];
        up = parent[static_cast<std::size_t>(up)];
        x = up;
    }
    return static_cast<int>(x);
}

// A part of the mesh as one rank sees it: whether it holds a Dirichlet
// node, and its lowest owned input node (and whether that is in an element).
struct part {  // sent as three doubles
    double prescribed, lowest, in_element;
};
static_assert(sizeof(part) == 3 * sizeof(double), "a part travels as three doubles");

// Each rank finds its parts with a union-find over its elements; parts of
// different ranks joined through shared nodes are merged on rank 0, which
// sees only the parts and their links, never the mesh.
std::string undetermined_part(MPI_Comm comm, mesh_share const& share)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    PetscInt const local = share.local_count();
    int const per_element = share.dim + 1;
    std::vector<PetscInt> parent(static_cast<std::size_t>(local));
    std::iota(parent.begin(), parent.end(), PetscInt{0});
    std::vector<char> in_element(static_cast<std::size_t>(local), 0);
    for (std::size_t e = 0; e < share.element_row.size(); ++e) {
        PetscInt const* nodes = share.element_nodes.data() + e * per_element;
        int const root = find(parent, nodes[0]);
        for (int k = 0; k < per_element; ++k) {
            in_element[static_cast<std::size_t>(nodes[k])] = 1;
            parent[static_cast<std::size_t>(find(parent, nodes[k]))] = root;
        }
    }
    // Parts numbered across ranks.
    std::vector<PetscInt> part_of(static_cast<std::size_t>(local), -1);
    PetscInt parts = 0;
    for (PetscInt l = 0; l < local; ++l)
        if (find(parent, l) == l) part_of[static_cast<std::size_t>(l)] = parts++;
    PetscInt offset = 0;
    MPI_Exscan(&parts, &offset, 1, MPIU_INT, MPI_SUM, comm);
    if (rank == 0) offset = 0;
    std::vector<part> mine(static_cast<std::size_t>(parts), part{0.0, -1.0, 0.0});
    std::vector<PetscInt> global_part(static_cast<std::size_t>(local));
    for (PetscInt l = 0; l < local; ++l) {
        auto const p = static_cast<std::size_t>(part_of[static_cast<std::size_t>(find(parent, l))]);
        global_part[static_cast<std::size_t>(l)] = offset + static_cast<PetscInt>(p);
        if (share.prescribed[static_cast<std::size_t>(l)]) mine[p].prescribed = 1.0;
        auto const input = static_cast<double>(share.input_of_local[static_cast<std::size_t>(l)]);
        if (l < share.owned && (mine[p].lowest < 0.0 || input < mine[p].lowest))
            mine[p] = part{mine[p].prescribed, input, static_cast<double>(in_element[static_cast<std::size_t>(l)])};
    }
    // Links: a ghost's part here and its owner's part of the same node.
    std::vector<PetscInt> ghosts(share.row_of_local.begin() + share.owned, share.row_of_local.end());
    std::vector<PetscInt> owner_part(ghosts.size());
    fetch_rows(comm, share.owned, ghosts, MPIU_INT, global_part.data(), owner_part.data());
    std::vector<std::pair<PetscInt, PetscInt>> links;
    for (std::size_t g = 0; g < ghosts.size(); ++g)
        links.emplace_back(global_part[static_cast<std::size_t>(share.owned) + g], owner_part[g]);
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    std::vector<PetscInt> flat;
    for (auto const& [a, b] : links) flat.insert(flat.end(), {a, b});

    // Rank 0 merges the parts.
    auto gather_counts = [&](int count, std::vector<int>& counts, std::vector<int>& starts) {
        counts.assign(static_cast<std::size_t>(size), 0);
        MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, comm);
        starts.assign(static_cast<std::size_t>(size) + 1, 0);
        std::partial_sum(counts.begin(), counts.end(), starts.begin() + 1);
    };
    std::vector<int> counts, starts;
    gather_counts(static_cast<int>(3 * parts), counts, starts);
    std::vector<double> all_parts(rank == 0 ? static_cast<std::size_t>(starts.back()) : 0);
    MPI_Gatherv(mine.data(), static_cast<int>(3 * parts), MPI_DOUBLE, all_parts.data(), counts.data(), starts.data(),
                MPI_DOUBLE, 0, comm);
    gather_counts(static_cast<int>(flat.size()), counts, starts);
    std::vector<PetscInt> all_links(rank == 0 ? static_cast<std::size_t>(starts.back()) : 0);
    MPI_Gatherv(flat.data(), static_cast<int>(flat.size()), MPIU_INT, all_links.data(), counts.data(), starts.data(),
                MPIU_INT, 0, comm);

    long long row = no_row;
    std::string reason;
    if (rank == 0) {
        auto const total = static_cast<PetscInt>(all_parts.size() / 3);
        std::vector<PetscInt> joined(static_cast<std::size_t>(total));
        std::iota(joined.begin(), joined.end(), PetscInt{0});
        for (std::size_t i = 0; i < all_links.size(); i += 2)
            joined[static_cast<std::size_t>(find(joined, all_links[i]))] = find(joined, all_links[i + 1]);
        std::vector<part> merged(static_cast<std::size_t>(total), part{0.0, -1.0, 0.0});
        for (PetscInt p = 0; p < total; ++p) {
            double const* at = all_parts.data() + 3 * static_cast<std::size_t>(p);
            part const piece{at[0], at[1], at[2]};
            part& whole = merged[static_cast<std::size_t>(find(joined, p))];
            if (piece.prescribed != 0.0) whole.prescribed = 1.0;
            if (piece.lowest >= 0.0 && (whole.lowest < 0.0 || piece.lowest < whole.lowest)) {
                whole.lowest = piece.lowest;
                whole.in_element = piece.in_element;
            }
        }
        for (part const& whole : merged)
            if (whole.lowest >= 0.0 && whole.prescribed == 0.0 && static_cast<long long>(whole.lowest) < row) {
                row = static_cast<long long>(whole.lowest);
                reason = undetermined_node_problem(row, whole.in_element != 0.0);
            }
    }
    return lowest_row_reason(comm, row, reason);
}

}  // namespace

std::string check_distributed_mesh(MPI_Comm comm, mesh_share const& share, int& orientation)
{
    orientation = 0;
    double first_det = 0.0;
    std::string reason = orientation_problem(comm, share, first_det);
    if (reason.empty()) reason = undetermined_part(comm, share);
    if (reason.empty()) orientation = first_det > 0.0 ? 1 : -1;
    return reason;
}
