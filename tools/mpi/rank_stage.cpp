/*
 * Times a stage across all ranks: begin opens the line on rank 0 alone, and done closes it after a
 * barrier that polls and sleeps. An empty line therefore marks the other ranks.
 */
#include "rank_stage.h"

#include <chrono>
#include <cstdio>
#include <thread>

PetscErrorCode quiet_barrier(MPI_Comm comm)
{
    MPI_Request request;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Ibarrier(comm, &request));
    for (int done = 0;;) {
        // A completed test frees the request, so the loop must end at once.
        PetscCallMPI(MPI_Test(&request, &done, MPI_STATUS_IGNORE));
        if (done) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    PetscFunctionReturn(0);
}

PetscErrorCode rank_stage::begin(char const* message)
{
    PetscMPIInt rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    if (rank == 0) line.emplace(message);
    PetscFunctionReturn(0);
}

PetscErrorCode rank_stage::done()
{
    PetscFunctionBeginUser;
    PetscCall(quiet_barrier(comm));
    if (line) line->done();
    PetscFunctionReturn(0);
}

void rank_stage::refuse(std::string const& reason)
{
    if (!line) return;
    print_bad_data_ending();
    std::fprintf(stderr, "%s\n", reason.c_str());
}
