// The threads each rank runs, which the launcher (launcher/rank_threads.h)
// set before the solver started: -poisson_threads checked, what is in
// effect shown on request, and a warning when the ranks of a host and their
// threads outnumber the processors they may use there.
#pragma once

#include <petscsys.h>
#include <string>

// -poisson_threads N (default 1). `problem` is set when N is not a whole
// number from 1 to 4096.
PetscErrorCode rank_threads_option(int* threads, std::string* problem);

// Rank 0 writes one line per rank on standard error: the partitioner's,
// OpenMP's and BLAS's thread variables as the rank's environment holds
// them and the thread count its OpenMP runtime took up at start.
PetscErrorCode show_rank_threads(MPI_Comm comm);

// Collective. `warning` is set, on every rank, when on some host the ranks
// times `threads` exceed the processors the host's ranks may use together
// (the union of their affinity masks); "" otherwise.
PetscErrorCode oversubscribed_host_warning(MPI_Comm comm, int threads, std::string* warning);
