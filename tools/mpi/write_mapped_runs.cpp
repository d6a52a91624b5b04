#include "write_mapped_runs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether every rank of `comm` shares one node's memory, and with it one
// page cache: maps of one file on different nodes do not see each other's
// bytes of a page that two ranks' runs share.
PetscErrorCode one_node(MPI_Comm comm, int* same)
{
    MPI_Comm node = MPI_COMM_NULL;
    PetscMPIInt size = 1, node_size = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_size(comm, &size));
    PetscCallMPI(MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node));
    PetscCallMPI(MPI_Comm_size(node, &node_size));
    PetscCallMPI(MPI_Comm_free(&node));
    *same = node_size == size ? 1 : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, same, 1, MPI_INT, MPI_MIN, comm));
    PetscFunctionReturn(0);
}

// Rank 0 creates or empties the file (a regular file only: devices and
// pipes are written the usual way).
int emptied(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return 0;
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_size == 0 || ::ftruncate(fd, 0) == 0);
    return ::close(fd) == 0 && ok ? 1 : 0;
}

// Copies one run through a map of the pages it covers.
bool copy_run(int const fd, file_run const& run)
{
    long const page = ::sysconf(_SC_PAGESIZE);
    long long const start = run.offset / page * page;
    auto const span = static_cast<std::size_t>(run.offset - start) + run.length;
    void* map = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    if (map == MAP_FAILED) return false;
    std::memcpy(static_cast<char*>(map) + (run.offset - start), run.data, run.length);
    return ::munmap(map, span) == 0;
}

}  // namespace

PetscErrorCode write_mapped_runs(MPI_Comm comm, std::string const& path, std::vector<file_run> const& runs,
                                 PetscBool* written)
{
    PetscMPIInt rank = 0;
    int ok = 0;
    PetscFunctionBeginUser;
    *written = PETSC_FALSE;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCall(one_node(comm, &ok));
    if (ok == 0) PetscFunctionReturn(0);
    ok = rank == 0 ? emptied(path) : 1;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, comm));
    if (ok == 0) PetscFunctionReturn(0);
    // Every rank reserves its own runs, so that a rank's limit or a full
    // disk shows here, before anything is copied.
    int const fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ok = fd >= 0 ? 1 : 0;
    for (file_run const& run : runs)
        if (ok != 0 && run.length > 0 &&
            ::fallocate(fd, 0, static_cast<off_t>(run.offset), static_cast<off_t>(run.length)) != 0)
            ok = 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, comm));
    for (file_run const& run : runs)
        if (ok != 0 && run.length > 0 && !copy_run(fd, run)) ok = 0;
    if (fd >= 0 && ::close(fd) != 0) ok = 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, comm));
    *written = ok != 0 ? PETSC_TRUE : PETSC_FALSE;
    PetscFunctionReturn(0);
}
