#include "partition_nodes.h"

#include "coarse_node_graph.h"
#include "curve_order.h"
#include "element_node_order.h"
#include "exchange_records.h"
#include "fetch_rows.h"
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
PetscErrorCode gather_starts(MPI_Comm comm, table_slice const& coordinates, std::vector<PetscInt>* starts)
{
    PetscMPIInt size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_size(comm, &size));
    starts->assign(static_cast<std::size_t>(size) + 1, 0);
    PetscCallMPI(MPI_Allgather(&coordinates.first_row, 1, MPIU_INT, starts->data(), 1, MPIU_INT, comm));
    starts->back() = coordinates.total_rows;
    PetscFunctionReturn(0);
}

// The partitioner's graph of this rank's run of the curve, from the
// elements (`element_nodes`: curve positions, `per_element` a row) sent to
// it.
PetscErrorCode block_graph(MPI_Comm comm, std::vector<PetscInt> const& element_nodes, int per_element,
                           std::vector<PetscInt> const& starts, PetscMPIInt rank, coarse_node_graph* graph)
{
    std::vector<PetscInt> elements;
    PetscFunctionBeginUser;
    // Each element goes to every rank owning one of its nodes.
    PetscCall(exchange_records<PetscInt>(
        comm, per_element, element_nodes.size() / static_cast<std::size_t>(per_element),
        [&](std::size_t e, std::vector<int>& ranks) {
            owners_of(starts, element_nodes.data() + e * static_cast<std::size_t>(per_element), per_element, ranks);
        },
        [&](std::size_t e, PetscInt* out) {
            std::copy_n(element_nodes.data() + e * static_cast<std::size_t>(per_element), per_element, out);
        },
        &elements));
    PetscInt const first = starts[static_cast<std::size_t>(rank)];
    PetscInt const rows = starts[static_cast<std::size_t>(rank) + 1] - first;
    // Local ids: the block's nodes first, then the others the elements reach.
    std::vector<PetscInt> const others = localize_ids(first, rows, {&elements});
    rearrange_elements(
        elements, static_cast<std::size_t>(per_element),
        element_order_by_lowest_node(elements, per_element, rows + static_cast<PetscInt>(others.size())));
    PetscCall(build_coarse_node_graph(comm, elements, per_element, rows, others, graph));
    PetscFunctionReturn(0);
}

// The elements' nodes as curve positions, fetched from the ranks holding
// the nodes' input rows.
PetscErrorCode elements_along_curve(MPI_Comm comm, table_slice const& connectivity, PetscInt coordinates_first,
                                    PetscInt block_rows, std::vector<PetscInt> const& position_of_block_node,
                                    std::vector<PetscInt>* element_nodes)
{
    PetscFunctionBeginUser;
    element_nodes->resize(connectivity.values.size());
    std::transform(connectivity.values.begin(), connectivity.values.end(), element_nodes->begin(),
                   [](double id) { return static_cast<PetscInt>(id); });
    // Each distinct node once: this rank's block in place, the others fetched.
    PetscInt const first = coordinates_first;
    std::vector<PetscInt> const others = localize_ids(first, block_rows, {element_nodes});
    std::vector<PetscInt> fetched(others.size());
    PetscCall(fetch_rows(comm, block_rows, others, MPIU_INT, position_of_block_node.data(), fetched.data()));
    for (PetscInt& id : *element_nodes)
        id = id < block_rows ? position_of_block_node[static_cast<std::size_t>(id)]
                             : fetched[static_cast<std::size_t>(id - block_rows)];
    PetscFunctionReturn(0);
}

// PT-Scotch over the graph of groups: the rank each vertex goes to.
PetscErrorCode partition_vertices(MPI_Comm comm, coarse_node_graph& graph, IS* vertex_part)
{
    Mat adjacency;
    MatPartitioning partitioning;
    PetscFunctionBeginUser;
    // MatCreateMPIAdj and MatPartitioningSetVertexWeights take the arrays over.
    PetscCall(MatCreateMPIAdj(comm, graph.vertices, graph.total_vertices, graph.ia, graph.ja, graph.edge_weights,
                              &adjacency));
    PetscCall(MatPartitioningCreate(comm, &partitioning));
    PetscCall(MatPartitioningSetAdjacency(partitioning, adjacency));
    PetscCall(MatPartitioningSetVertexWeights(partitioning, graph.vertex_weights));
    PetscCall(MatPartitioningSetUseEdgeWeights(partitioning, PETSC_TRUE));
    PetscCall(MatPartitioningSetType(partitioning, MATPARTITIONINGPTSCOTCH));
    // A mesh graph partitions well with the fast strategy, and the partition
    // is made once per run; -mat_partitioning_ptscotch_strategy overrides.
    PetscCall(MatPartitioningPTScotchSetStrategy(partitioning, MP_PTSCOTCH_SPEED));
    PetscCall(MatPartitioningSetFromOptions(partitioning));
    PetscCall(MatPartitioningApply(partitioning, vertex_part));
    PetscCall(MatPartitioningDestroy(&partitioning));
    PetscCall(MatDestroy(&adjacency));
    PetscFunctionReturn(0);
}

// Every node goes where its vertex went; the ranks' row blocks and each
// block node's new row follow.
PetscErrorCode number_nodes(MPI_Comm comm, coarse_node_graph const& graph, IS vertex_part, PetscInt rows,
                            node_numbering* result)
{
    PetscMPIInt size = 1;
    PetscInt const* rank_of_vertex = nullptr;
    PetscInt* rank_of_node = nullptr;
    PetscInt const* new_rows = nullptr;
    IS part, numbering;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_size(comm, &size));
    PetscCall(ISGetIndices(vertex_part, &rank_of_vertex));
    PetscCall(PetscMalloc1(rows, &rank_of_node));
    for (PetscInt r = 0; r < rows; ++r) rank_of_node[r] = rank_of_vertex[graph.vertex_of[static_cast<std::size_t>(r)]];
    PetscCall(ISRestoreIndices(vertex_part, &rank_of_vertex));
    PetscCall(ISCreateGeneral(comm, rows, rank_of_node, PETSC_OWN_POINTER, &part));
    PetscCall(ISPartitioningToNumbering(part, &numbering));
    std::vector<PetscInt> counts(static_cast<std::size_t>(size));
    PetscCall(ISPartitioningCount(part, size, counts.data()));
    result->first_rows.assign(1, 0);
    for (PetscInt c : counts) result->first_rows.push_back(result->first_rows.back() + c);
    PetscCall(ISGetIndices(numbering, &new_rows));
    result->row_of_block_node.assign(new_rows, new_rows + rows);
    PetscCall(ISRestoreIndices(numbering, &new_rows));
    PetscCall(ISDestroy(&numbering));
    PetscCall(ISDestroy(&part));
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode partition_nodes(MPI_Comm comm, table_slice const& connectivity, table_slice const& coordinates,
                               partition_method const method, node_numbering* result)
{
    PetscMPIInt rank = 0, size = 1;
    static PetscLogEvent graph_event = 0;
    coarse_node_graph graph;
    IS vertex_part;
    std::vector<std::uint64_t> keys;
    std::vector<PetscInt> position, curve_starts, element_nodes;
    node_numbering along_curve;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    PetscCall(gather_starts(comm, coordinates, &result->block_starts));
    PetscInt const rows = coordinates.rows;
    PetscCall(curve_keys(comm, coordinates, &keys));
    if (size == 1) {
        result->row_of_block_node.resize(static_cast<std::size_t>(rows));
        std::iota(result->row_of_block_node.begin(), result->row_of_block_node.end(), PetscInt{0});
        result->first_rows = {0, rows};
        PetscCall(order_rows_along_curve(comm, keys, result));
        PetscFunctionReturn(0);
    }
    if (graph_event == 0) PetscCall(PetscLogEventRegister("PoissonNodeGraph", MAT_CLASSID, &graph_event));
    PetscCall(PetscLogEventBegin(graph_event, 0, 0, 0, 0));
    // The graph is built on runs of the curve: compact pieces of the mesh,
    // whatever order its nodes were written in.
    PetscCall(curve_positions(comm, keys, coordinates.first_row, &position, &curve_starts));
    if (method == partition_method::curve) {
        // Each rank its run of the curve, its rows in curve order already.
        result->first_rows = curve_starts;
        result->row_of_block_node = std::move(position);
        PetscCall(PetscLogEventEnd(graph_event, 0, 0, 0, 0));
        PetscFunctionReturn(0);
    }
    PetscCall(elements_along_curve(comm, connectivity, coordinates.first_row, rows, position, &element_nodes));
    PetscCall(block_graph(comm, element_nodes, connectivity.columns, curve_starts, rank, &graph));
    PetscCall(PetscLogEventEnd(graph_event, 0, 0, 0, 0));
    PetscCall(partition_vertices(comm, graph, &vertex_part));
    // Rows are numbered in curve order inside each part.
    PetscInt const run =
        curve_starts[static_cast<std::size_t>(rank) + 1] - curve_starts[static_cast<std::size_t>(rank)];
    PetscCall(number_nodes(comm, graph, vertex_part, run, &along_curve));
    PetscCall(ISDestroy(&vertex_part));
    result->first_rows = along_curve.first_rows;
    result->row_of_block_node.resize(static_cast<std::size_t>(rows));
    PetscCall(fetch_rows(comm, run, position, MPIU_INT, along_curve.row_of_block_node.data(),
                         result->row_of_block_node.data()));
    PetscFunctionReturn(0);
}
