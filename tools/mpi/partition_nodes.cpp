/*
 * Gives each node a rank and a new row. Nodes start out in the blocks in which the coordinates
 * were read; elements are sent to the ranks whose blocks they touch, and each rank builds its part
 * of a coarse graph from them. The partitioner assigns the graph's vertices to ranks, each node
 * follows its vertex, and numbering the nodes rank by rank makes every rank's rows contiguous. A
 * single rank skips all this and keeps the input order.
 */
#include "partition_nodes.h"

#include "coarse_node_graph.h"
#include "exchange_records.h"
#include "localize_ids.h"

#include <petscmat.h>

#include <algorithm>
#include <numeric>

int owner_of(std::vector<PetscInt> const& starts, PetscInt index)
{
    // The rank is the last one whose start is not beyond index. With starts 0, 4, 4, 9, index 4
    // finds position 3 and gives rank 2, passing over the empty rank 1. The index must be at least
    // 0 and below the last entry.
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

namespace {

// Every rank's first input node, and the node count at the end.
std::vector<PetscInt> gather_starts(MPI_Comm comm, table_slice const& coordinates)
{
    int size = 1;
    MPI_Comm_size(comm, &size);
    std::vector<PetscInt> starts(static_cast<std::size_t>(size) + 1);
    // A rank without rows must still give the row where it would start, so that the table stays
    // sorted for owner_of's binary search.
    MPI_Allgather(&coordinates.first_row, 1, MPIU_INT, starts.data(), 1, MPIU_INT, comm);
    starts.back() = coordinates.total_rows;
    return starts;
}

// The partitioner's graph of this rank's block of input nodes, from the
// elements sent to it.
coarse_node_graph block_graph(MPI_Comm comm, table_slice const& connectivity, std::vector<PetscInt> const& starts,
                              int rank)
{
    int const per_element = connectivity.columns;
    // Each element goes to every rank owning one of its nodes.
    std::vector<PetscInt> elements = exchange_records<PetscInt>(
        comm, per_element, static_cast<std::size_t>(connectivity.rows),
        [&](std::size_t e, std::vector<int>& ranks) {
            // Nodes on ranks 2, 0, 2 give the list 2, 0, so the element is sent once to each of
            // them.
            owners_of(starts, connectivity.values.data() + e * static_cast<std::size_t>(per_element), per_element,
                      ranks);
        },
        [&](std::size_t e, PetscInt* out) {
            for (int k = 0; k < per_element; ++k)
                out[k] = static_cast<PetscInt>(connectivity(static_cast<PetscInt>(e), k));
        });
    PetscInt const first = starts[static_cast<std::size_t>(rank)];
    PetscInt const rows = starts[static_cast<std::size_t>(rank) + 1] - first;
    // Local ids: the block's nodes first, then the others the elements reach.
    std::vector<PetscInt> const others = localize_ids(first, rows, {&elements});
    return build_coarse_node_graph(comm, elements, per_element, rows, others);
}

}  // namespace

node_numbering partition_nodes(MPI_Comm comm, table_slice const& connectivity, table_slice const& coordinates)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    node_numbering result;
    result.block_starts = gather_starts(comm, coordinates);
    PetscInt const rows = coordinates.rows;
    // The rows are the input ids here, and first_rows keeps its closing entry so that lookups work
    // as with several ranks.
    if (size == 1) {
        result.row_of_block_node.resize(static_cast<std::size_t>(rows));
        std::iota(result.row_of_block_node.begin(), result.row_of_block_node.end(), PetscInt{0});
        result.first_rows = {0, rows};
        return result;
    }

    static PetscLogEvent graph_event = 0;
    if (graph_event == 0) PetscCallAbort(comm, PetscLogEventRegister("PoissonNodeGraph", MAT_CLASSID, &graph_event));
    PetscCallAbort(comm, PetscLogEventBegin(graph_event, 0, 0, 0, 0));
    coarse_node_graph graph = block_graph(comm, connectivity, result.block_starts, rank);
    PetscCallAbort(comm, PetscLogEventEnd(graph_event, 0, 0, 0, 0));
    Mat adjacency;
    MatPartitioning partitioning;
    IS vertex_part, part, numbering;
    // MatCreateMPIAdj and MatPartitioningSetVertexWeights take the arrays over.
    PetscCallAbort(comm, MatCreateMPIAdj(comm, graph.vertices, graph.total_vertices, graph.ia, graph.ja,
                                         graph.edge_weights, &adjacency));
    PetscCallAbort(comm, MatPartitioningCreate(comm, &partitioning));
    PetscCallAbort(comm, MatPartitioningSetAdjacency(partitioning, adjacency));
    PetscCallAbort(comm, MatPartitioningSetVertexWeights(partitioning, graph.vertex_weights));
    PetscCallAbort(comm, MatPartitioningSetUseEdgeWeights(partitioning, PETSC_TRUE));
    PetscCallAbort(comm, MatPartitioningSetType(partitioning, MATPARTITIONINGPTSCOTCH));
    // A mesh graph partitions well with the fast strategy, and the partition
    // is made once per run; -mat_partitioning_ptscotch_strategy overrides.
    PetscCallAbort(comm, MatPartitioningPTScotchSetStrategy(partitioning, MP_PTSCOTCH_SPEED));
    // Read after the defaults set above, so that command line options win over them.
    PetscCallAbort(comm, MatPartitioningSetFromOptions(partitioning));
    PetscCallAbort(comm, MatPartitioningApply(partitioning, &vertex_part));
    // Every node goes where its vertex went.
    {
        PetscInt const* rank_of_vertex = nullptr;
        PetscInt* rank_of_node = nullptr;
        PetscCallAbort(comm, ISGetIndices(vertex_part, &rank_of_vertex));
        PetscCallAbort(comm, PetscMalloc1(rows, &rank_of_node));
        // vertex_of indexes this rank's own part of the result, so no communication is needed: two
        // nodes grouped in vertex 3 both get the rank chosen for vertex 3.
        for (PetscInt r = 0; r < rows; ++r)
            rank_of_node[r] = rank_of_vertex[graph.vertex_of[static_cast<std::size_t>(r)]];
        PetscCallAbort(comm, ISRestoreIndices(vertex_part, &rank_of_vertex));
        // The index set takes over rank_of_node and frees it, which is why the array comes from
        // PetscMalloc1 and is not freed here.
        PetscCallAbort(comm, ISCreateGeneral(comm, rows, rank_of_node, PETSC_OWN_POINTER, &part));
    }
    // Numbers the nodes of rank 0 first, then those of rank 1, and so on; the running sum of
    // counts below relies on this order.
    PetscCallAbort(comm, ISPartitioningToNumbering(part, &numbering));
    std::vector<PetscInt> counts(static_cast<std::size_t>(size));
    // The counts cover the nodes of all ranks, so every rank builds the same table: counts 3, 0, 5
    // give 0, 3, 3, 8, where rank 1 owns nothing.
    PetscCallAbort(comm, ISPartitioningCount(part, size, counts.data()));
    result.first_rows.assign(1, 0);
    for (PetscInt c : counts) result.first_rows.push_back(result.first_rows.back() + c);

    PetscInt const* new_rows = nullptr;
    PetscCallAbort(comm, ISGetIndices(numbering, &new_rows));
    // Copied, because the pointer is not valid once the index set is restored and destroyed.
    result.row_of_block_node.assign(new_rows, new_rows + rows);
    PetscCallAbort(comm, ISRestoreIndices(numbering, &new_rows));
    PetscCallAbort(comm, ISDestroy(&numbering));
    PetscCallAbort(comm, ISDestroy(&part));
    PetscCallAbort(comm, ISDestroy(&vertex_part));
    PetscCallAbort(comm, MatPartitioningDestroy(&partitioning));
    PetscCallAbort(comm, MatDestroy(&adjacency));
    return result;
}
