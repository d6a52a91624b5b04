#include "solve_verdict.h"

#include "system/solve_warning_text.h"

#include <cstdio>

namespace {

// ||f - K x|| / ||f||, computed from K, f and x whatever the solver tracked.
double relative_residual(MPI_Comm comm, Mat K, Vec f, Vec x)
{
    Vec r;
    PetscReal norm_r = 0.0, norm_f = 0.0;
    PetscCallAbort(comm, VecDuplicate(f, &r));
    PetscCallAbort(comm, MatMult(K, x, r));
    PetscCallAbort(comm, VecAYPX(r, -1.0, f));
    PetscCallAbort(comm, VecNorm(r, NORM_2, &norm_r));
    PetscCallAbort(comm, VecNorm(f, NORM_2, &norm_f));
    PetscCallAbort(comm, VecDestroy(&r));
    return norm_f > 0.0 ? norm_r / norm_f : norm_r;
}

}  // namespace

solve_verdict judge_solve(MPI_Comm comm, KSP ksp, Vec f, Vec x, double limit, bool definite)
{
    Mat K;
    KSPConvergedReason converged;
    PetscCallAbort(comm, KSPGetOperators(ksp, &K, nullptr));
    PetscCallAbort(comm, KSPGetConvergedReason(ksp, &converged));
    solve_verdict verdict{relative_residual(comm, K, f, x), ""};
    if (converged < 0) {
        verdict.warning = std::string("the solver did not converge (") + KSPConvergedReasons[converged] +
                          "); results.vtk holds its last iterate";
        return verdict;
    }
    if (residual_within(verdict.residual, limit)) return verdict;

    KSPType ksp_type;
    PCType pc_type;
    PC pc;
    PetscCallAbort(comm, KSPGetType(ksp, &ksp_type));
    PetscCallAbort(comm, KSPGetPC(ksp, &pc));
    PetscCallAbort(comm, PCGetType(pc, &pc_type));
    std::string const solver = std::string("solver ") + ksp_type + " + " + pc_type;
    std::string const status = std::string("the solver reported success, ") + KSPConvergedReasons[converged];
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", limit);
    std::string const cause =
        definite ? std::string("it stopped before K x = f held to ") + bound +
                       ": check -ksp_type, -ksp_rtol, -ksp_atol and -pc_type (-poisson_residual_limit sets the limit)"
                 : std::string("zero or negative diffusivities make the system singular or indefinite; "
                               "diffusivities must be positive");
    verdict.warning = solve_warning_text(solver, verdict.residual, status) + "; " + cause;
    return verdict;
}
