// -poisson_dump_solution FILE: every nodal value with 17 digits, one a line
// in input order, for comparisons finer than results.vtk's 6 digits. The
// target is checked before the run, so that a directory or a missing value
// is refused at once instead of after the solve.
#pragma once

#include <mpi.h>
#include <string>
#include <vector>

// Collective. Returns "" and sets `path` to the dump's file ("" when none is
// asked for), or the reason the file cannot be written, the same on every rank.
std::string solution_dump_target(MPI_Comm comm, std::string& path);

// Collective: writes `values` (this rank's part, in input order) to `path`.
// Returns "" or the reason, naming the file and the cause.
std::string dump_solution(MPI_Comm comm, std::string const& path, std::vector<double> const& values);
