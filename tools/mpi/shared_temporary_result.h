// A result file's temporary twin, created once for all ranks: rank 0 makes
// it beside the result (see result_file_replacement.h, whose cleanup of
// killed writers then applies) and every rank learns its name, to open it
// again by name through MPI-IO or HDF5.
#pragma once

#include <petscsys.h>
#include <string>

// Collective. Sets `error` to 0 and `temporary` on every rank, or `error`
// to the errno of the failure on every rank. Rank 0 holds the file's lock
// until it calls finish_temporary_result.
PetscErrorCode create_shared_temporary(MPI_Comm comm, std::string const& folder, char const* name,
                                       std::string* temporary, int* error);
