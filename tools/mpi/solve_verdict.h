// After the solve: does the solution solve the system? KSP's own test
// depends on its options (-ksp_rtol 2, -ksp_type preonly, ...), so the
// relative residual of the assembled system (Dirichlet rows included) is
// measured afresh and held to a limit of its own, as the console program
// does.
#pragma once

#include <petscksp.h>

#include <string>

struct solve_verdict {
    double residual;      // ||f - K x|| / ||f|| (||f - K x|| when f = 0)
    std::string warning;  // "" when the solution can be trusted
};

// Collective; the same verdict on every rank. `definite` says whether every
// diffusivity was positive, for the likely cause of a failed solve.
PetscErrorCode judge_solve(KSP ksp, Vec f, Vec x, double limit, bool definite, solve_verdict* verdict);
