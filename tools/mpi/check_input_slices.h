// The console program's input check over tables held as slices, except what
// needs element geometry (orientation, degenerate elements, a Dirichlet node
// in every connected part): that runs once the mesh is distributed.
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <string>

// Collective. In the console program's order: an unopened table with
// announced rows, general.txt's entries, row counts, placeholders, element
// type, column counts, node ids whole and in range, Neumann and convection
// records that fit the mesh, then convection values (h finite and not
// negative, ambient finite). `reason` receives "" or the console program's reason, the same on
// every rank; where several rows are at fault, the lowest over all ranks.
PetscErrorCode check_input_slices(MPI_Comm comm, input_slices const& slices, std::string* reason);
