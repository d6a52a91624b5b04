// solution.txt: every nodal value with 17 digits, one a line in input order
// (see solution_text.h), for heat flows and comparisons finer than
// results.vtk's 6 digits. By default FOLDER/solution.txt, replaced the way
// results.vtk is; -poisson_dump_solution FILE writes FILE instead, in
// place (it may be a device or a pipe), and is checked before the run, so
// that a directory or a missing value is refused at once instead of after
// the solve. A FILE that is one of the run's tables or result files (by
// name, or the same file under another name) is refused; the folder's own
// solution.txt is the default. -poisson_solution_txt false writes none.
#pragma once

#include <petscsys.h>
#include <string>
#include <vector>

struct solution_target {
    std::string path;      // "" when no file is asked for
    bool replace = false;  // through a temporary file renamed over it
};

// Collective. Sets `problem` to "" and `target`, or `problem` to the reason
// the file cannot be written, the same on every rank.
PetscErrorCode solution_dump_target(MPI_Comm comm, std::string const& folder, solution_target* target,
                                    std::string* problem);

// Collective: writes `values` (this rank's part, in input order) to the
// target. `problem` receives "" or the reason, naming the file and the
// cause; a file that is replaced then stays as it was.
PetscErrorCode dump_solution(MPI_Comm comm, solution_target const& target, std::vector<double> const& values,
                             std::string* problem);
