// The console program's warnings about boundary records (Neumann,
// convection, radiation) that are not on the boundary or are listed twice,
// over the distributed mesh. Each record is judged on the rank owning its
// node of lowest global row: every element holding that node, so every
// element with the record's edge or face, is on that rank, and so is every
// record listing the same nodes. Counts are summed over the ranks; the
// wording comes from the rank holding the first row at fault.
#pragma once

#include "mesh_share.h"

#include <petscsys.h>
#include <string>
#include <vector>

// Collective: the lines in the registry's table order, off-boundary before
// repeated for each table, the same on every rank.
PetscErrorCode record_warnings(MPI_Comm comm, mesh_share const& share, std::vector<std::string>* lines);
