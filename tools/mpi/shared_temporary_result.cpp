#include "shared_temporary_result.h"

#include "io/result_file_replacement.h"

#include <cerrno>
#include <unistd.h>

int create_shared_temporary(MPI_Comm comm, std::string const& folder, char const* name, std::string& temporary)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    int header[2] = {0, 0};  // errno, length of the name
    if (rank == 0) {
        int descriptor = -1;
        header[0] = create_temporary_result(folder, descriptor, temporary, name);
        // MPI-IO opens it again by name on every rank; the lock that keeps
        // clean-ups off it stays with rank 0 until the rename.
        if (header[0] == 0 && ::close(descriptor) != 0)
            header[0] = finish_temporary_result(temporary, folder, errno, name);
        header[1] = static_cast<int>(temporary.size());
    }
    MPI_Bcast(header, 2, MPI_INT, 0, comm);
    if (header[0] != 0) return header[0];
    temporary.resize(static_cast<std::size_t>(header[1]));
    MPI_Bcast(temporary.data(), header[1], MPI_CHAR, 0, comm);
    return 0;
}
