// Reads entries of a distributed array at arbitrary global indices: each
// rank holds `local` consecutive entries (rank order), and every rank asks
// for the ones it names. A PetscSF broadcast from the holders, so the data
// moves straight between the ranks that hold and need it.
#pragma once

#include <mpi.h>
#include <petscsys.h>
#include <vector>

// `unit` is the MPI type of one entry (e.g. MPIU_INT, or a contiguous type
// for several doubles a node); `held` has `local` entries, `wanted` gets
// one entry per index in `indices`.
PetscErrorCode fetch_rows(MPI_Comm comm, PetscInt local, std::vector<PetscInt> const& indices, MPI_Datatype unit,
                          void const* held, void* wanted);
