#include "coarse_node_graph.h"

#include "fetch_rows.h"
#include "node_neighbours.h"

#include <algorithm>

namespace {

// Nodes per vertex at most: 8 once a block has 2048 nodes, fewer below, so
// that a small block still has about 256 vertices to balance the ranks with.
std::size_t group_size_for(PetscInt const rows)
{
    return std::clamp<std::size_t>(static_cast<std::size_t>(rows) / 256, 1, 8);
}

// Groups: each node not yet in one starts a group with the ungrouped nodes
// of the block it shares elements with, up to the group size. Sets
// graph.vertex_of and graph.vertices; vertex v's nodes are
// members[member_start[v]] .. members[member_start[v+1]-1].
void group_nodes(std::vector<PetscInt> const& element_nodes, int per_element, PetscInt rows,
                 node_neighbours& neighbours, coarse_node_graph& graph, std::vector<PetscInt>& members,
                 std::vector<PetscInt>& member_start)
{
    auto const block = static_cast<std::size_t>(rows);
    std::size_t const group_size = group_size_for(rows);
    constexpr PetscInt ungrouped = -1;
    graph.vertex_of.assign(block, ungrouped);
    members.reserve(block);
    member_start.assign(1, 0);
    member_start.reserve(block / 2);
    for (PetscInt r = 0; r < rows; ++r) {
        if (graph.vertex_of[static_cast<std::size_t>(r)] != ungrouped) continue;
        PetscInt const v = graph.vertices++;
        auto const add = [&](PetscInt node) {
            graph.vertex_of[static_cast<std::size_t>(node)] = v;
            members.push_back(node);
        };
        auto const open = [&] { return members.size() - static_cast<std::size_t>(member_start.back()) < group_size; };
        add(r);
        for (PetscInt p = neighbours.first(r); p < neighbours.first(r + 1) && open(); ++p) {
            PetscInt const* nodes = element_nodes.data() +
                                    static_cast<std::size_t>(neighbours.element_list()[static_cast<std::size_t>(p)]) *
                                        static_cast<std::size_t>(per_element);
            for (int k = 0; k < per_element; ++k)
                if (nodes[k] < rows && graph.vertex_of[static_cast<std::size_t>(nodes[k])] == ungrouped && open())
                    add(nodes[k]);
        }
        member_start.push_back(static_cast<PetscInt>(members.size()));
    }
}

// One vertex's row: the vertices its nodes share elements with, each
// weighted by the number of (element, node, node) links to it. Counted per
// slot (a local vertex, or another block's node) with a marker, and only
// the distinct ones sorted.
class vertex_links {
public:
    vertex_links(std::vector<PetscInt> const& element_nodes, int per_element, PetscInt rows,
                 coarse_node_graph const& graph, std::size_t others)
        : per_element(per_element), vertices(static_cast<std::size_t>(graph.vertices)), slots(element_nodes.size()),
          marker(vertices + others, vertices), count(marker.size(), 0)
    {
        // Each element's nodes as slots, looked up once rather than once per node of the block it holds.
        for (std::size_t i = 0; i < slots.size(); ++i) {
            PetscInt const l = element_nodes[i];
            slots[i] = l < rows ? graph.vertex_of[static_cast<std::size_t>(l)] : graph.vertices + (l - rows);
        }
    }

    // (global vertex, links) of vertex v, sorted; `global_of(slot)` names a slot's vertex.
    template <class global_type>
    std::vector<std::pair<PetscInt, PetscInt>> const& of(std::size_t v, PetscInt const* members, PetscInt member_count,
                                                         node_neighbours const& neighbours,
                                                         global_type const& global_of)
    {
        met.clear();
        for (PetscInt m = 0; m < member_count; ++m)
            for (PetscInt p = neighbours.first(members[m]); p < neighbours.first(members[m] + 1); ++p) {
                PetscInt const* element_slots =
                    slots.data() + static_cast<std::size_t>(neighbours.element_list()[static_cast<std::size_t>(p)]) *
                                       static_cast<std::size_t>(per_element);
                for (int k = 0; k < per_element; ++k) {
                    auto const s = static_cast<std::size_t>(element_slots[k]);
                    if (s == v) continue;
                    if (marker[s] != v) {
                        marker[s] = v;
                        count[s] = 0;
                        met.push_back(s);
                    }
                    ++count[s];
                }
            }
        row.clear();
        for (std::size_t s : met) row.emplace_back(global_of(s), count[s]);
        std::sort(row.begin(), row.end());
        return row;
    }

private:
    int per_element;
    std::size_t vertices;
    std::vector<PetscInt> slots;
    std::vector<std::size_t> marker;  // `vertices`: no vertex yet
    std::vector<PetscInt> count;
    std::vector<std::size_t> met;
    std::vector<std::pair<PetscInt, PetscInt>> row;
};

// The rows of every vertex into PetscMalloc'ed arrays, with the weights.
PetscErrorCode vertex_rows(std::vector<PetscInt> const& element_nodes, int per_element, PetscInt rows,
                           node_neighbours const& neighbours, std::vector<PetscInt> const& members,
                           std::vector<PetscInt> const& member_start, std::vector<PetscInt> const& global,
                           std::size_t others, coarse_node_graph* graph)
{
    auto const vertices = static_cast<std::size_t>(graph->vertices), block = static_cast<std::size_t>(rows);
    vertex_links links(element_nodes, per_element, rows, *graph, others);
    std::vector<PetscInt> columns, weights;
    PetscFunctionBeginUser;
    columns.reserve(8 * vertices);
    weights.reserve(8 * vertices);
    // At least one entry each: a rank whose block is empty (as many ranks as
    // nodes or more) would otherwise pass null weights, and PT-Scotch refuses
    // weights that some ranks give and others do not.
    PetscCall(PetscMalloc1(vertices + 1, &graph->ia));
    PetscCall(PetscMalloc1(std::max<std::size_t>(vertices, 1), &graph->vertex_weights));
    graph->ia[0] = 0;
    auto const global_of = [&](std::size_t s) {
        return s < vertices ? graph->first_vertex + static_cast<PetscInt>(s) : global[block + s - vertices];
    };
    for (std::size_t v = 0; v < vertices; ++v) {
        graph->vertex_weights[v] = member_start[v + 1] - member_start[v];
        auto const& row =
            links.of(v, members.data() + member_start[v], member_start[v + 1] - member_start[v], neighbours, global_of);
        // Two nodes of another block may be one vertex there: merged after sorting.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0 && row[i].first == row[i - 1].first) {
                weights.back() += row[i].second;
                continue;
            }
            columns.push_back(row[i].first);
            weights.push_back(row[i].second);
        }
        graph->ia[v + 1] = static_cast<PetscInt>(columns.size());
    }
    PetscCall(PetscMalloc1(std::max<std::size_t>(columns.size(), 1), &graph->ja));
    PetscCall(PetscMalloc1(std::max<std::size_t>(weights.size(), 1), &graph->edge_weights));
    std::copy(columns.begin(), columns.end(), graph->ja);
    std::copy(weights.begin(), weights.end(), graph->edge_weights);
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode build_coarse_node_graph(MPI_Comm comm, std::vector<PetscInt> const& element_nodes, int per_element,
                                       PetscInt rows, std::vector<PetscInt> const& others, coarse_node_graph* graph)
{
    PetscMPIInt rank = 0;
    std::vector<PetscInt> members, member_start;
    PetscFunctionBeginUser;
    node_neighbours neighbours(element_nodes, per_element, rows, rows + static_cast<PetscInt>(others.size()));
    group_nodes(element_nodes, per_element, rows, neighbours, *graph, members, member_start);
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Exscan(&graph->vertices, &graph->first_vertex, 1, MPIU_INT, MPI_SUM, comm));
    if (rank == 0) graph->first_vertex = 0;  // MPI_Exscan leaves rank 0's result undefined
    PetscCallMPI(MPI_Allreduce(&graph->vertices, &graph->total_vertices, 1, MPIU_INT, MPI_SUM, comm));
    // Global vertex numbers of the block's nodes, and of the other nodes from their blocks' ranks.
    auto const block = static_cast<std::size_t>(rows);
    std::vector<PetscInt> global(block + others.size());
    for (std::size_t l = 0; l < block; ++l) global[l] = graph->first_vertex + graph->vertex_of[l];
    PetscCall(fetch_rows(comm, rows, others, MPIU_INT, global.data(), global.data() + block));
    PetscCall(
        vertex_rows(element_nodes, per_element, rows, neighbours, members, member_start, global, others.size(), graph));
    PetscFunctionReturn(0);
}
