// results.vtk written by every rank at once: each formats its own slice of
// the mesh and writes it at its place in the file with MPI-IO, so nothing
// that grows with the mesh passes through one rank.
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <string>
#include <vector>

// Collective. Writes FOLDER/results.vtk, byte-identical to the console
// program's file for the same nodal values. coordinates: this rank's rows of
// coordinates.txt (`dim` columns); values[i]: the solution at node
// coordinates.first_row + i; connectivity: this rank's rows of
// connectivity.txt (node ids, the element kind's columns); points_double: whether the
// points need double precision (mesh_points_need_double, the same on every
// rank). Any rank's slices may be empty. `problem` receives "" or why the file could not be written, the
// same on every rank; the previous results.vtk then stays as it was.
PetscErrorCode write_results_parallel(MPI_Comm comm, std::string const& folder, int dim, table_slice const& coordinates,
                                      std::vector<double> const& values, table_slice const& connectivity,
                                      bool points_double, std::string* problem);
