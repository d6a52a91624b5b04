/*
 * The winner is settled by two minimum reductions, over rows and then over ranks holding that row,
 * before it broadcasts its text.
 */
#include "lowest_row_reason.h"

PetscErrorCode lowest_row_reason(MPI_Comm comm, long long row, std::string const& reason, std::string* agreed)
{
    long long lowest = row, length = 0;
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Allreduce(&row, &lowest, 1, MPI_LONG_LONG, MPI_MIN, comm));
    agreed->clear();
    if (lowest == no_row) PetscFunctionReturn(0);
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    // Other ranks offer `size`, above any real rank: rows 7, 3, 3 give offers 3, 1, 2, so rank 1
    // speaks.
    PetscMPIInt const mine = row == lowest ? rank : size;
    PetscMPIInt from = size;
    PetscCallMPI(MPI_Allreduce(&mine, &from, 1, MPI_INT, MPI_MIN, comm));
    if (rank == from) length = static_cast<long long>(reason.size());
    PetscCallMPI(MPI_Bcast(&length, 1, MPI_LONG_LONG, from, comm));
    *agreed = rank == from ? reason : std::string(static_cast<std::size_t>(length), ' ');
    PetscCallMPI(MPI_Bcast(agreed->data(), static_cast<int>(length), MPI_CHAR, from, comm));
    PetscFunctionReturn(0);
}
