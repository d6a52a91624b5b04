#include "partition_nodes.h"

#include "node_neighbours.h"
#include "rank_stage.h"

#include <petscmat.h>

#include <algorithm>
#include <numeric>

namespace {

PetscInt block_start(PetscInt node_count, int rank, int size)
{
    return static_cast<PetscInt>(static_cast<long long>(node_count) * rank / size);
}

}  // namespace

node_numbering partition_nodes(MPI_Comm comm, Eigen::MatrixXd const& connectivity, PetscInt node_count)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    node_numbering result;
    if (size == 1) {
        result.row_of_node.resize(static_cast<std::size_t>(node_count));
        std::iota(result.row_of_node.begin(), result.row_of_node.end(), PetscInt{0});
        result.first_rows = {0, node_count};
        return result;
    }

    // The partitioner takes the graph in blocks of input node ids; rank 0
    // builds it and hands each rank its block.
    PetscInt const first = block_start(node_count, rank, size);
    PetscInt const rows = block_start(node_count, rank + 1, size) - first;
    PetscInt *ia = nullptr, *ja = nullptr;
    PetscCallAbort(comm, PetscMalloc1(rows + 1, &ia));
    if (rank == 0) {
        std::vector<PetscInt> xadj, adjncy;
        // Neighbours without the node itself: the partitioner wants no self loops.
        node_neighbours(connectivity, node_count, static_cast<std::size_t>(node_count), false, xadj, adjncy);
        for (int r = 1; r < size; ++r) {
            PetscInt const lo = block_start(node_count, r, size), hi = block_start(node_count, r + 1, size);
            std::vector<PetscInt> offsets(xadj.begin() + lo, xadj.begin() + hi + 1);
            for (PetscInt& o : offsets) o -= xadj[static_cast<std::size_t>(lo)];
            MPI_Send(offsets.data(), static_cast<int>(offsets.size()), MPIU_INT, r, 0, comm);
            MPI_Send(adjncy.data() + xadj[static_cast<std::size_t>(lo)], static_cast<int>(offsets.back()), MPIU_INT, r,
                     1, comm);
        }
        std::copy(xadj.begin(), xadj.begin() + rows + 1, ia);
        PetscCallAbort(comm, PetscMalloc1(ia[rows], &ja));
        std::copy(adjncy.begin(), adjncy.begin() + ia[rows], ja);
    } else {
        MPI_Request request;  // arrives once rank 0 has built the graph
        MPI_Irecv(ia, static_cast<int>(rows + 1), MPIU_INT, 0, 0, comm, &request);
        quiet_wait(request);
        PetscCallAbort(comm, PetscMalloc1(ia[rows], &ja));
        MPI_Recv(ja, static_cast<int>(ia[rows]), MPIU_INT, 0, 1, comm, MPI_STATUS_IGNORE);
    }

    Mat graph;
    MatPartitioning partitioning;
    IS part, numbering;
    PetscCallAbort(comm, MatCreateMPIAdj(comm, rows, node_count, ia, ja, nullptr, &graph));  // takes ia, ja
    PetscCallAbort(comm, MatPartitioningCreate(comm, &partitioning));
    PetscCallAbort(comm, MatPartitioningSetAdjacency(partitioning, graph));
    PetscCallAbort(comm, MatPartitioningSetType(partitioning, MATPARTITIONINGPTSCOTCH));
    PetscCallAbort(comm, MatPartitioningSetFromOptions(partitioning));
    PetscCallAbort(comm, MatPartitioningApply(partitioning, &part));
    PetscCallAbort(comm, ISPartitioningToNumbering(part, &numbering));
    std::vector<PetscInt> counts(static_cast<std::size_t>(size));
    PetscCallAbort(comm, ISPartitioningCount(part, size, counts.data()));
    result.first_rows.assign(1, 0);
    for (PetscInt c : counts) result.first_rows.push_back(result.first_rows.back() + c);

    // Rank 0 learns every node's new row; the blocks arrive in input order.
    PetscInt const* rows_here = nullptr;
    PetscCallAbort(comm, ISGetIndices(numbering, &rows_here));
    std::vector<int> block_sizes, block_starts;
    if (rank == 0) {
        result.row_of_node.resize(static_cast<std::size_t>(node_count));
        for (int r = 0; r < size; ++r) {
            block_starts.push_back(static_cast<int>(block_start(node_count, r, size)));
            block_sizes.push_back(static_cast<int>(block_start(node_count, r + 1, size)) - block_starts.back());
        }
    }
    MPI_Gatherv(rows_here, static_cast<int>(rows), MPIU_INT, result.row_of_node.data(), block_sizes.data(),
                block_starts.data(), MPIU_INT, 0, comm);
    PetscCallAbort(comm, ISRestoreIndices(numbering, &rows_here));
    PetscCallAbort(comm, ISDestroy(&numbering));
    PetscCallAbort(comm, ISDestroy(&part));
    PetscCallAbort(comm, MatPartitioningDestroy(&partitioning));
    PetscCallAbort(comm, MatDestroy(&graph));
    return result;
}
