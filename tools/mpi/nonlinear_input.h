// The tables of a nonlinear problem as poisson-mpi reads them: the D(u)
// curves (material_curves.txt, element_curves.txt), which are not rows of
// the input-table registry, are read and checked here with the console
// program's rules: each rank reads its slice of every table; only the
// curves' points (a few rows) are gathered whole on every rank. The
// radiation records of the mesh's kind are the registry's, read and checked
// with the other tables; what Newton needs of them is noted here.
#pragma once

#include "table_slice.h"

#include "input/conductivity_curves.h"

#include <petscsys.h>
#include <string>

struct nonlinear_input {
    table_slice material_curves, element_curves;  // element_curves moves to slices once checked
    bool has_curves = false;
    conductivity_curves curves;  // the points only: element_curves stays sliced
    char const* radiation_file = "";
    PetscInt radiation_records = 0;
    double kelvin_offset = 0.0;

    bool nonlinear() const { return has_curves || radiation_records > 0; }
};

// Collective. Reads the tables of FOLDER (general.txt and the mesh's
// dimension as `slices` and `dim` hold them) into `input`, their digests
// into slices->digests, the slices of element_curves.txt into
// slices->element_curves, and sets `reason` to "" or the console program's
// refusal, the same on every rank.
PetscErrorCode read_nonlinear_input(MPI_Comm comm, std::string const& folder, int dim, input_slices* slices,
                                    nonlinear_input* input, std::string* reason);

// The start of Newton's method, as the console program takes it: the mean
// Dirichlet value, else the mean ambient value of the edge, then the face
// convection records, else 0.
PetscErrorCode starting_temperature(MPI_Comm comm, input_slices const& slices, double* start);
