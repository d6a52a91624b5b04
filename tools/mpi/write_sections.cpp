#include "write_sections.h"

#include "write_mapped_runs.h"

#include <petscsys.h>

#include <algorithm>
#include <cerrno>

namespace {

// Where this rank's text of each section starts in the file: after every
// earlier section and after the lower ranks' text of the same section.
PetscErrorCode offsets_of(MPI_Comm comm, std::vector<std::string> const& text, std::vector<MPI_Offset>* offsets)
{
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    int const section_count = static_cast<int>(text.size());
    std::vector<long long> mine(text.size());
    for (int s = 0; s < section_count; ++s)
        mine[static_cast<std::size_t>(s)] = static_cast<long long>(text[static_cast<std::size_t>(s)].size());
    std::vector<long long> all(text.size() * static_cast<std::size_t>(size));
    PetscCallMPI(
        MPI_Allgather(mine.data(), section_count, MPI_LONG_LONG, all.data(), section_count, MPI_LONG_LONG, comm));
    offsets->assign(text.size(), 0);
    MPI_Offset position = 0;
    for (int s = 0; s < section_count; ++s)
        for (int r = 0; r < size; ++r) {
            if (r == rank) (*offsets)[static_cast<std::size_t>(s)] = position;
            position += all[static_cast<std::size_t>(r) * text.size() + static_cast<std::size_t>(s)];
        }
    PetscFunctionReturn(0);
}

// The errno closest to an MPI-IO error, so the reason reads like the
// console program's. OpenMPI reports a failed write (a full disk, say) as a
// plain I/O error and leaves the system's reason only in errno: `cause` is
// the errno the failed call left, 0 if none.
int errno_of(int const mpi_error, int const cause = 0)
{
    int kind = MPI_ERR_OTHER;
    if (MPI_Error_class(mpi_error, &kind) != MPI_SUCCESS) kind = MPI_ERR_OTHER;
    switch (kind) {
    case MPI_ERR_NO_SPACE: return ENOSPC;
    case MPI_ERR_QUOTA: return EDQUOT;
    case MPI_ERR_ACCESS: return EACCES;
    case MPI_ERR_READ_ONLY: return EROFS;
    case MPI_ERR_NO_SUCH_FILE: return ENOENT;
    case MPI_ERR_FILE_IN_USE: return EBUSY;
    default: return cause != 0 ? cause : EIO;
    }
}

// Writes every rank's text of each section at its offset. Each rank's
// part of a section is one contiguous run of the file, so every rank writes
// its own runs independently: the collective form would first shuffle the
// text to aggregating ranks, a second copy of the whole file. A count of
// MPI_File_write_at is an int, so runs are cut into parts of at most a
// gigabyte. The outcome of each write is a result, not a program error:
// `error` receives 0 or this rank's first errno.
PetscErrorCode write_pieces(MPI_File file, std::vector<std::string> const& text, std::vector<MPI_Offset> const& at,
                            int* error)
{
    PetscFunctionBeginUser;
    *error = 0;
    constexpr std::size_t part_limit = std::size_t{1} << 30;
    struct part {
        MPI_Offset offset;
        char const* data;
        int length;
    };
    std::vector<part> parts;
    for (std::size_t s = 0; s < text.size(); ++s)
        for (std::size_t done = 0; done < text[s].size(); done += part_limit)
            parts.push_back({at[s] + static_cast<MPI_Offset>(done), text[s].data() + done,
                             static_cast<int>(std::min(part_limit, text[s].size() - done))});
    // A short write (a disk filling up) is retried with the rest, so that the
    // call that writes nothing says why in errno.
    for (part const& p : parts)
        for (int done = 0; done < p.length;) {
            MPI_Status status;
            errno = 0;
            int const result =
                MPI_File_write_at(file, p.offset + done, p.data + done, p.length - done, MPI_CHAR, &status);
            int const cause = errno;
            if (result != MPI_SUCCESS) *error = errno_of(result, cause);
            int written = 0;
            if (*error == 0 && (MPI_Get_count(&status, MPI_CHAR, &written) != MPI_SUCCESS || written <= 0))
                *error = cause != 0 ? cause : EIO;
            if (*error != 0) PetscFunctionReturn(0);
            done += written;
        }
    PetscFunctionReturn(0);
}

}  // namespace

// The MPI-IO calls' results are the file's outcome and become `error`;
// the ranks' agreement on it goes through PetscCallMPI.
PetscErrorCode write_sections(MPI_Comm comm, std::string const& path, std::vector<std::string> const& text, int* error)
{
    MPI_File file = MPI_FILE_NULL;
    std::vector<MPI_Offset> at;
    std::vector<file_run> runs;
    PetscBool mapped = PETSC_FALSE;
    PetscFunctionBeginUser;
    PetscCall(offsets_of(comm, text, &at));
    for (std::size_t s = 0; s < text.size(); ++s) runs.push_back({at[s], text[s].data(), text[s].size()});
    PetscCall(write_mapped_runs(comm, path, runs, &mapped));
    *error = 0;
    if (mapped) PetscFunctionReturn(0);
    // Elsewhere (another node, a device, no room) through MPI-IO, whose
    // failures are the file's outcome.
    int result = MPI_File_open(comm, path.c_str(), MPI_MODE_WRONLY | MPI_MODE_CREATE, MPI_INFO_NULL, &file);
    *error = result == MPI_SUCCESS ? 0 : errno_of(result);
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, error, 1, MPI_INT, MPI_MAX, comm));
    if (*error != 0) {
        if (file != MPI_FILE_NULL) (void)MPI_File_close(&file);
        PetscFunctionReturn(0);
    }
    // An existing file is emptied first: a shorter text must not keep its
    // tail. One that is empty already is left alone, as is a device such as
    // /dev/full, which has no size to set.
    // The ranks decide together: MPI_File_set_size is collective, and with
    // OpenMPI every rank truncates in it, so a rank that asked for the size
    // after another had truncated would skip the call and leave the others
    // waiting in it.
    MPI_Offset size = 0;
    if ((result = MPI_File_get_size(file, &size)) != MPI_SUCCESS) *error = errno_of(result);
    long long decision[2] = {*error, static_cast<long long>(size)};
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, decision, 2, MPI_LONG_LONG, MPI_MAX, comm));
    *error = static_cast<int>(decision[0]);
    if (*error == 0 && decision[1] > 0 && (result = MPI_File_set_size(file, 0)) != MPI_SUCCESS)
        *error = errno_of(result);
    if (*error == 0) PetscCall(write_pieces(file, text, at, error));
    if ((result = MPI_File_close(&file)) != MPI_SUCCESS && *error == 0) *error = errno_of(result);
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, error, 1, MPI_INT, MPI_MAX, comm));
    PetscFunctionReturn(0);
}
