/*
 * Builds the two accuracy warnings from the solver configured in a KSP. Both warning functions
 * first take the solve's name and whether it is preonly from solve_set_up, then pass these to the
 * library's rules, which word the line. The diffusivity range is reduced over the ranks in a
 * separate step, since the contrast arrives here as a plain number.
 */
#include "parallel_contrast_warning.h"

namespace {

// The advice both warnings give.
char const direct_solve[] = "a direct solve (-ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps)";

// Whether `ksp` factorises (-ksp_type preonly) and its name ("cg + gamg").
PetscErrorCode solve_set_up(KSP ksp, PetscBool* direct, std::string* name)
{
    KSPType ksp_type;
    PCType pc_type;
    PC pc;

    PetscFunctionBeginUser;
    PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(ksp), KSPPREONLY, direct));
    // Both types must be set on ksp by now: PETSc hands back null for an unset type, and
    // std::string cannot be built from null.
    PetscCall(KSPGetType(ksp, &ksp_type));
    PetscCall(KSPGetPC(ksp, &pc));
    PetscCall(PCGetType(pc, &pc_type));
    *name = std::string(ksp_type) + " + " + pc_type;
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode slice_diffusivity_contrast(MPI_Comm comm, table_slice const& material, diffusivity_range* range)
{
    diffusivity_range mine;
    PetscFunctionBeginUser;
    for (PetscInt e = 0; e < material.rows; ++e) mine.include(material(e, 0));
    // Every rank must enter both reductions, in this order, even with no rows. Ranks holding 1 to
    // 5 and 0.1 to 2 both get 0.1 to 5.
    PetscCallMPI(MPI_Allreduce(&mine.smallest, &range->smallest, 1, MPI_DOUBLE, MPI_MIN, comm));
    PetscCallMPI(MPI_Allreduce(&mine.largest, &range->largest, 1, MPI_DOUBLE, MPI_MAX, comm));
    PetscFunctionReturn(0);
}

PetscErrorCode parallel_contrast_warning(KSP ksp, double contrast, std::string* line)
{
    PetscBool direct = PETSC_FALSE;
    std::string solve;

    PetscFunctionBeginUser;
    PetscCall(solve_set_up(ksp, &direct, &solve));
    *line = contrast_warning(contrast, parallel_contrast_limits(direct), solve, direct_solve);
    PetscFunctionReturn(0);
}

PetscErrorCode parallel_film_contrast_warning(KSP ksp, film_contrast const& worst, std::string* line)
{
    PetscBool direct = PETSC_FALSE;
    std::string solve;

    PetscFunctionBeginUser;
    PetscCall(solve_set_up(ksp, &direct, &solve));
    // As in the console program, a factorisation is not disturbed by a film's scale.
    *line = direct ? std::string()
                   : film_contrast_warning(worst, parallel_contrast_limits(false).solver, solve, direct_solve);
    PetscFunctionReturn(0);
}
