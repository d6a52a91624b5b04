/*
 * Each rank digests its own piece, and rank 0 joins the pieces' digests into that of the whole, so
 * no rank has to read the full file.
 */
#include "gather_digest.h"

#include <vector>

PetscErrorCode gather_digest(MPI_Comm comm, content_digest const& mine, content_digest* whole)
{
    PetscMPIInt rank = 0, ranks = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &ranks));
    unsigned long long const own[2] = {mine.bytes, mine.crc};
    std::vector<unsigned long long> all(rank == 0 ? 2 * static_cast<std::size_t>(ranks) : 0);
    PetscCallMPI(MPI_Gather(own, 2, MPI_UNSIGNED_LONG_LONG, all.data(), 2, MPI_UNSIGNED_LONG_LONG, 0, comm));
    *whole = digest_of(nullptr, 0);
    // Rank order is the order of the pieces, and joining depends on it. On other ranks all is
    // empty, so their whole stays the digest of no bytes.
    for (std::size_t q = 0; q < all.size(); q += 2)
        *whole = followed_by(*whole, content_digest{all[q], static_cast<unsigned long>(all[q + 1])});
    PetscFunctionReturn(0);
}

PetscErrorCode stamp_result_file_together(MPI_Comm comm, std::string const& folder, char const* name,
                                          result_stamp* stamp)
{
    PetscMPIInt rank = 0, ranks = 1;
    content_digest mine, whole;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &ranks));
    int error = digest_file_piece(folder + "/" + name, rank, ranks, mine);
    // One rank's failure reaches every rank as a nonzero maximum. The gather below still runs on
    // all of them, as a collective call must, and only the stamping is skipped.
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm));
    PetscCall(gather_digest(comm, mine, &whole));
    if (rank == 0 && error == 0) stamp->results.emplace_back(name, whole);
    PetscFunctionReturn(0);
}
