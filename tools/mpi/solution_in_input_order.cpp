/*
 * Puts the prescribed values in place of the solved ones in this rank's owned rows, then has
 * fetch_rows look up the row of each node in the local block, so the result follows the block's
 * order, not the row order.
 */
#include "solution_in_input_order.h"

#include "fetch_rows.h"

PetscErrorCode owned_solution(Vec x, mesh_share const& share, std::vector<double>* held)
{
    PetscScalar const* solved = nullptr;
    PetscFunctionBeginUser;
    held->resize(static_cast<std::size_t>(share.owned));
    PetscCall(VecGetArrayRead(x, &solved));
    // All three arrays are indexed by local row, so x needs at least share.owned entries on this
    // rank.
    for (std::size_t i = 0; i < held->size(); ++i)
        (*held)[i] = share.prescribed[i] ? share.prescribed_value[i] : solved[i];
    PetscCall(VecRestoreArrayRead(x, &solved));
    PetscFunctionReturn(0);
}

PetscErrorCode solution_in_input_order(MPI_Comm comm, Vec x, mesh_share const& share, node_numbering const& numbering,
                                       std::vector<double>* values)
{
    std::vector<double> held;
    PetscFunctionBeginUser;
    PetscCall(owned_solution(x, share, &held));
    values->resize(numbering.row_of_block_node.size());
    PetscCall(fetch_rows(comm, share.owned, numbering.row_of_block_node, MPI_DOUBLE, held.data(), values->data()));
    PetscFunctionReturn(0);
}
