#include "lowest_row_reason.h"

#include <vector>

std::string lowest_row_reason(MPI_Comm comm, long long row, std::string const& reason)
{
    long long lowest = row;
    MPI_Allreduce(&row, &lowest, 1, MPI_LONG_LONG, MPI_MIN, comm);
    // Every rank sees the same minimum, so all return here together and none waits in a later
    // collective call.
    if (lowest == no_row) return "";
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    // Ranks without the lowest row offer size, which loses to any real rank.
    int const mine = row == lowest ? rank : size;
    int from = size;
    MPI_Allreduce(&mine, &from, 1, MPI_INT, MPI_MIN, comm);
    // The length travels first so that receivers can size their buffer.
    long long length = rank == from ? static_cast<long long>(reason.size()) : 0;
    MPI_Bcast(&length, 1, MPI_LONG_LONG, from, comm);
    std::string text = rank == from ? reason : std::string(static_cast<std::size_t>(length), ' ');
    MPI_Bcast(text.data(), static_cast<int>(length), MPI_CHAR, from, comm);
    return text;
}
