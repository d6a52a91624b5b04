/*
 * Keeps a stage line on rank 0 alone and ends it once all ranks have arrived, polling with short
 * sleeps meanwhile.
 */
#include "rank_stage.h"

#include <chrono>
#include <iostream>
#include <thread>

void quiet_wait(MPI_Request& request)
{
    for (int done = 0;;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void quiet_barrier(MPI_Comm comm)
{
    MPI_Request request;
    MPI_Ibarrier(comm, &request);
    quiet_wait(request);
}

rank_stage::rank_stage(MPI_Comm communicator, char const* message) : comm(communicator)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    if (rank == 0) line.emplace(message);
}

void rank_stage::done()
{
    // Must precede ending the line, or rank 0 would show only its own time; every rank has to call
    // done().
    quiet_barrier(comm);
    if (line) line->done();
}

void rank_stage::bad()
{
    if (line) print_bad_data_ending();
}
