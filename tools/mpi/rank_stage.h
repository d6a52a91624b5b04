// Timed stage lines of a parallel run in the console program's protocol:
// rank 0 writes the line, and a stage ends when its slowest rank is done, so
// the seconds shown are the stage's real cost.
#pragma once

#include "driver/run_stage.h"

#include <petscsys.h>

#include <optional>
#include <string>

// A barrier that sleeps instead of spinning: while rank 0 works alone
// (reading, cutting shares, writing) the others then leave it the CPU,
// which matters wherever ranks share cores.
PetscErrorCode quiet_barrier(MPI_Comm comm);

class rank_stage {
public:
    explicit rank_stage(MPI_Comm communicator) : comm(communicator) {}
    // Starts the clock; rank 0 writes the padded message.
    PetscErrorCode begin(char const* message);
    PetscErrorCode done();
    // Rank 0 ends a stage whose input was refused in the console program's
    // way: the bad-data ending, the reason once on standard error.
    void refuse(std::string const& reason);

private:
    MPI_Comm comm;
    std::optional<stage> line;
};

// A stage whose work returns a PetscErrorCode.
template <class work_type>
PetscErrorCode run_rank_stage(MPI_Comm comm, char const* message, work_type&& work)
{
    PetscFunctionBeginUser;
    rank_stage current(comm);
    PetscCall(current.begin(message));
    PetscCall(std::forward<work_type>(work)());
    PetscCall(current.done());
    PetscFunctionReturn(0);
}

// A stage whose work also sets `reason`, the same on every rank: "" to go
// on, else the stage is refused with it and `refused` is set.
template <class work_type>
PetscErrorCode run_checked_rank_stage(MPI_Comm comm, char const* message, PetscBool* refused, work_type&& work)
{
    std::string reason;
    PetscFunctionBeginUser;
    rank_stage current(comm);
    PetscCall(current.begin(message));
    PetscCall(std::forward<work_type>(work)(&reason));
    *refused = reason.empty() ? PETSC_FALSE : PETSC_TRUE;
    if (*refused)
        current.refuse(reason);
    else
        PetscCall(current.done());
    PetscFunctionReturn(0);
}
