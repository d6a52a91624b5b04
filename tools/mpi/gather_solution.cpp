/*
 * Copies the whole vector to rank 0 and permutes it there, so every rank must call this and rank 0
 * needs memory for all rows.
 */
#include "gather_solution.h"

std::vector<double> gather_solution(MPI_Comm comm, Vec x, std::vector<PetscInt> const& row_of_node)
{
    VecScatter to_zero;
    Vec all;
    PetscCallAbort(comm, VecScatterCreateToZero(x, &to_zero, &all));
    PetscCallAbort(comm, VecScatterBegin(to_zero, x, all, INSERT_VALUES, SCATTER_FORWARD));
    PetscCallAbort(comm, VecScatterEnd(to_zero, x, all, INSERT_VALUES, SCATTER_FORWARD));
    std::vector<double> by_node;
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    if (rank == 0) {
        PetscScalar const* by_row = nullptr;
        PetscCallAbort(comm, VecGetArrayRead(all, &by_row));
        by_node.resize(row_of_node.size());
        // by_row follows the solver's row order: rows {5, 6, 7} with row_of_node {2, 0, 1} give
        // {7, 5, 6}.
        for (std::size_t node = 0; node < row_of_node.size(); ++node) by_node[node] = by_row[row_of_node[node]];
        PetscCallAbort(comm, VecRestoreArrayRead(all, &by_row));
    }
    PetscCallAbort(comm, VecScatterDestroy(&to_zero));
    PetscCallAbort(comm, VecDestroy(&all));
    return by_node;
}
