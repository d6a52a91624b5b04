/*
 * Judges a finished solve from the assembled system: the residual is recomputed from K, f and x,
 * and the warning stays empty only when KSP reports no divergence and that residual is accepted. A
 * negative KSP reason takes precedence over the residual test. Otherwise an unaccepted residual
 * gives a warning that names the solver, its reported status and a likely cause.
 */
#include "solve_verdict.h"

#include "system/solve_warning_text.h"

#include <cmath>
#include <cstdio>

namespace {

// ||f - K x|| / ||f||, computed from K, f and x whatever the solver
// tracked, and whether ||f - K x|| is within what is accepted.
PetscErrorCode relative_residual(Mat K, Vec f, Vec x, double limit, double* residual, bool* within)
{
    Vec r;
    PetscReal norm_r = 0.0, norm_f = 0.0, norm_K = 0.0, norm_x = 0.0;
    PetscFunctionBeginUser;
    PetscCall(VecDuplicate(f, &r));
    PetscCall(MatMult(K, x, r));
    // VecAYPX forms r = f - r in place, so the product K x becomes the residual without a second
    // work vector: with f = 5 and K x = 3, r ends as 2.
    PetscCall(VecAYPX(r, -1.0, f));
    PetscCall(VecNorm(r, NORM_2, &norm_r));
    PetscCall(VecNorm(f, NORM_2, &norm_f));
    PetscCall(VecNorm(x, NORM_2, &norm_x));
    // The norms of K and x serve only the second acceptance test, reached when the relative
    // residual misses the limit.
    PetscCall(MatNorm(K, NORM_INFINITY, &norm_K));
    PetscCall(VecDestroy(&r));
    *residual = norm_f > 0.0 ? norm_r / norm_f : norm_r;
    *within = residual_within(*residual, limit) ||
              (std::isfinite(*residual) && norm_r <= accepted_residual_norm(limit, norm_f, norm_K, norm_x));
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode judge_solve(KSP ksp, Vec f, Vec x, double limit, bool definite, solve_verdict* verdict)
{
    Mat K;
    KSPConvergedReason converged;
    KSPType ksp_type;
    PCType pc_type;
    PC pc;
    PetscFunctionBeginUser;
    PetscCall(KSPGetOperators(ksp, &K, nullptr));
    PetscCall(KSPGetConvergedReason(ksp, &converged));
    verdict->warning.clear();
    bool within = false;
    // Measured before the convergence check, so that verdict->residual is set on both early
    // returns too.
    PetscCall(relative_residual(K, f, x, limit, &verdict->residual, &within));
    if (converged < 0) {
        verdict->warning = std::string("the solver did not converge (") + KSPConvergedReasons[converged] +
                           "); results.vtk holds its last iterate";
        PetscFunctionReturn(0);
    }
    if (within) PetscFunctionReturn(0);

    PetscCall(KSPGetType(ksp, &ksp_type));
    PetscCall(KSPGetPC(ksp, &pc));
    PetscCall(PCGetType(pc, &pc_type));
    std::string const solver = std::string("solver ") + ksp_type + " + " + pc_type;
    std::string const status = std::string("the solver reported success, ") + KSPConvergedReasons[converged];
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", limit);
    std::string const cause =
        definite ? std::string("it stopped before K x = f held to ") + bound +
                       ": check -ksp_type, -ksp_rtol, -ksp_atol and -pc_type (-poisson_residual_limit sets the limit)"
                 : std::string("zero or negative diffusivities make the system singular or indefinite; "
                               "diffusivities must be positive");
    verdict->warning = solve_warning_text(solver, verdict->residual, status) + "; " + cause;
    PetscFunctionReturn(0);
}
