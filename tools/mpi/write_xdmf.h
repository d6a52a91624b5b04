// The solved mesh as results.h5 (written by every rank through PETSc's
// HDF5 viewer) and results.xdmf (the few lines that tell ParaView and
// meshio what the datasets are), for meshes too large for a text file.
#pragma once

#include "element_flux_rows.h"
#include "table_slice.h"

#include <petscsys.h>
#include <string>
#include <vector>

// Collective. Writes FOLDER/results.h5 with the datasets /geometry (double,
// N x dim), /topology (integers, E x the
// element's node count, node ids) and /Ux (double,
// N), all in the input numbering, and with `fluxes` (or nullptr) the element
// datasets /q (E x dim), /q_magnitude and /group (E, whole numbers held as
// doubles), then
// FOLDER/results.xdmf describing them.
// The slices are as for write_results_parallel. `problem` receives "" or
// why the files could not be created or written, the same on every rank; a rank whose
// part of a dataset fails ends the job with PETSc's report (the others wait
// for it inside HDF5's collective writes and could not return).
PetscErrorCode write_xdmf(MPI_Comm comm, std::string const& folder, int dim, table_slice const& coordinates,
                          std::vector<double> const& values, table_slice const& connectivity,
                          element_flux_slice const* fluxes, std::string* problem);
