#include "rank_stage.h"

#include <iostream>

rank_stage::rank_stage(MPI_Comm communicator, char const* message) : comm(communicator)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    if (rank == 0) line.emplace(message);
}

void rank_stage::done()
{
    MPI_Barrier(comm);
    if (line) line->done();
}

void rank_stage::bad()
{
    if (line)
        std::cout << "\b\b\b BAD" << std::endl
                  << "Please check input data.." << std::endl
                  << "Exiting execution.." << std::endl
                  << std::endl;
}
