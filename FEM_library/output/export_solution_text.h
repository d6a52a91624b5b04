// Writes the nodal solution as solution.txt beside results.vtk: 17
// significant digits, one value a line in node order (see solution_text.h),
// replaced the way results.vtk is, so that heat flows can be taken from the
// digits results.vtk rounds away.
#pragma once

#include "mesh/node_class.h"

#include <string>
#include <vector>

// Returns "" or why FOLDER/solution.txt could not be written; the previous
// file then stays as it was.
std::string export_solution_text(std::vector<node_class> const& nodes, std::string const& folder);
