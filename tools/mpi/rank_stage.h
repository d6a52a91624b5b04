// Timed stage lines of a parallel run in the console program's protocol:
// rank 0 writes the line, and a stage ends when its slowest rank is done, so
// the seconds shown are the stage's real cost.
#pragma once

#include "driver/run_stage.h"

#include <mpi.h>
#include <optional>

// Waits that sleep instead of spinning: while rank 0 works alone (reading,
// cutting shares, writing) the others then leave it the CPU, which matters
// wherever ranks share cores.
void quiet_wait(MPI_Request& request);
void quiet_barrier(MPI_Comm comm);

class rank_stage {
public:
    rank_stage(MPI_Comm comm, char const* message);
    void done();
    // Rank 0 reports a failed stage in the console program's way instead.
    void bad();

private:
    MPI_Comm comm;
    std::optional<stage> line;
};

template <class work_type>
void run_rank_stage(MPI_Comm comm, char const* message, work_type&& work)
{
    rank_stage current(comm, message);
    std::forward<work_type>(work)();
    current.done();
}
