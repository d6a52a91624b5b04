/*
 * Opens, empties, writes and closes the file, the ranks agreeing on the error after the open and
 * again after the close.
 */
#include "write_rank_texts.h"

#include "write_problem.h"
#include "write_sections.h"

#include <vector>

std::string write_rank_texts(MPI_Comm comm, std::string const& path, std::string const& text)
{
    MPI_File file = MPI_FILE_NULL;
    int result = MPI_File_open(comm, path.c_str(), MPI_MODE_WRONLY | MPI_MODE_CREATE, MPI_INFO_NULL, &file);
    int error = result == MPI_SUCCESS ? 0 : errno_of(result);
    // The largest errno wins: ranks holding 0, 0 and 13 all get 13 and leave together.
    MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm);
    if (error != 0) {
        if (file != MPI_FILE_NULL) MPI_File_close(&file);
        return write_problem(path, error);
    }
    if ((result = MPI_File_set_size(file, 0)) != MPI_SUCCESS) error = errno_of(result);
    if (error == 0) error = write_pieces(comm, file, std::vector<std::string>{text});
    // Closed even after a failure, whose errno is kept over the close's own.
    if ((result = MPI_File_close(&file)) != MPI_SUCCESS && error == 0) error = errno_of(result);
    MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm);
    return error == 0 ? "" : write_problem(path, error);
}
