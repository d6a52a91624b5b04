// A file made of sections, each the ranks' texts of it in rank order,
// written in parallel with MPI-IO: every rank writes its text of each
// section at the offset the prefix sums of all lengths give.
#pragma once

#include <mpi.h>
#include <string>
#include <vector>

// Collective: every rank passes the same number of sections (its text of a
// section may be empty). Returns 0 or this rank's first errno.
int write_pieces(MPI_Comm comm, MPI_File file, std::vector<std::string> const& text);

// The errno closest to an MPI-IO error, so that reasons read like the
// console program's.
int errno_of(int mpi_error);
