// Threads of each rank. Left alone, PT-Scotch starts a thread per core of
// the machine in every rank (R ranks ran R x cores threads and the
// partitioning of 8 ranks took 20x its time with one thread a rank), and
// OpenMP and OpenBLAS do the same. The MPI ranks are the parallelism here:
// each rank runs one thread of each unless -poisson_threads N on the
// command line (or in PETSC_OPTIONS) asks for more. Set before the solver
// starts, because the OpenMP runtime and OpenBLAS read their variables when
// they are loaded (PT-Scotch reads SCOTCH_PTHREAD_NUMBER each time it
// partitions); whatever the environment held is replaced.
#pragma once

// N from the text "N" when it is a whole number from 1 to 4096, else 0.
int rank_thread_count(char const* text);

// The count -poisson_threads gives in PETSC_OPTIONS or argv (the last valid
// one, argv after PETSC_OPTIONS as PETSc reads them), else 1.
// A value that rank_thread_count does not take counts as absent here; the
// solver refuses it with one line on rank 0.
int requested_rank_threads(char** argv);

// Sets SCOTCH_PTHREAD_NUMBER, OMP_NUM_THREADS, OPENBLAS_NUM_THREADS,
// MKL_NUM_THREADS and BLIS_NUM_THREADS to `threads`.
void set_rank_threads(int threads);
