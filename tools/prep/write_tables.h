// Writes InputTables as the eight whitespace-separated table files the solver
// reads (ten with convection), values with 17 significant digits so they
// survive the round trip, and groups.json beside them. The folder changes only once every file is
// complete: all are written under temporary names first, so a failed run
// (a full disk) leaves the previous folder as it was, still solvable.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "prep_tables.h"

namespace prep {

// Called with each file's name and its temporary file's descriptor before
// the file is written; tests use it to put a failing file in its place.
using TemporaryFileHook = std::function<void(const std::string& name, int descriptor)>;

// Results of an earlier solve, removed when the folder is rewritten since
// they belong to the mesh being replaced: the solvers' results.vtk, the MPI
// solver's results.h5 and results.xdmf, and its 17-digit solution.txt.
const std::vector<std::string>& stale_result_names();

// Creates `folder` if needed; throws PrepError naming the file and the
// cause when a file cannot be written or an old result cannot be removed.
void write_tables(const InputTables& tables, const std::string& folder, const TemporaryFileHook& hook = {});

}  // namespace prep
