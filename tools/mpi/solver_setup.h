// The linear solver of a run and its transcript line: CG with algebraic
// multigrid to 1e-10 of the unpreconditioned residual by default, PETSc's
// options over it, and what it became.
#pragma once

#include <petscksp.h>

// Default CG + GAMG to 1e-10 of the unpreconditioned residual norm, so the
// tolerance means the same whatever the preconditioner; options override.
// Multigrid takes a positive definite system for granted: on another one
// GAMG's setup can fail on one rank and leave the others waiting, so
// without `definite` the default preconditioner is Jacobi, with which CG
// stops with a reason.
PetscErrorCode set_up_solver(MPI_Comm comm, Mat K, PetscBool definite, KSP* ksp);

// With -help: sets up the default solver on a one-row system, so that PETSc
// lists the options of every object a run configures.
PetscErrorCode show_solver_options(MPI_Comm comm);

// "  Solver: KSP + PC" on rank 0.
PetscErrorCode report_solver(KSP ksp);
