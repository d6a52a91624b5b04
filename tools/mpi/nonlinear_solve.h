// Newton's method on PETSc's SNES (SNESNEWTONLS, -snes_* options) for a
// folder with D(u) curves or radiation, from the linear problem's solution
// (curve elements at D(start), radiation linearised): the residual and its
// exact Jacobian on the owned rows, by the library's curve element and
// radiation facet terms over the share, added to the linear rows K x - f.
// The verdict is the console program's: converged when |F| <= 1e-10 |F0|
// (or down to F's rounding) with every linear solve passed; otherwise the
// reason.
#pragma once

#include "mesh_share.h"

#include "input/conductivity_curves.h"

#include <petscsnes.h>

#include <string>
#include <vector>

struct nonlinear_system {
    mesh_share const* share;
    std::vector<conductivity_curve> const* curves;
    std::vector<double> D_lin;           // per element, as K holds it
    std::vector<double> radiation_film;  // per radiation record, as K holds it
    double sign = 1.0;                   // the rows' sign (the elements' determinant sign)
    double kelvin_offset = 0.0;
    char const* radiation_file = "";
    Mat K = nullptr;  // the linear problem's rows, Dirichlet rows the identity's
    Vec f = nullptr;
};

struct nonlinear_outcome {
    PetscInt steps = 0;
    std::string failure;    // "" when converged
    std::vector<double> D;  // per element of the share at the last iterate
};

// Collective. `x` holds the start and receives the last iterate. `definite`
// as for the linear solve (GAMG or Jacobi under GMRES by default).
PetscErrorCode solve_nonlinear(MPI_Comm comm, nonlinear_system const& system, PetscBool definite, Vec x,
                               nonlinear_outcome* outcome);
