/*
 * Configures the linear solver in layers: defaults first, then the options database, then an
 * adjustment that depends on the type the options left. The help listing runs the same setup on a
 * throwaway one-row identity matrix, and the report reads the types back from the KSP, so it shows
 * the choice in effect rather than the defaults.
 */
#include "solver_setup.h"

// The caller owns *ksp and releases it with KSPDestroy, as show_solver_options does.
PetscErrorCode set_up_solver(MPI_Comm comm, Mat K, PetscBool definite, KSP* ksp)
{
    PC pc;
    PetscBool preonly = PETSC_FALSE;
    PetscFunctionBeginUser;
    PetscCall(KSPCreate(comm, ksp));
    PetscCall(KSPSetOperators(*ksp, K, K));
    PetscCall(KSPSetType(*ksp, KSPCG));
    PetscCall(KSPGetPC(*ksp, &pc));
    PetscCall(PCSetType(pc, definite ? PCGAMG : PCJACOBI));
    PetscCall(KSPSetTolerances(*ksp, 1e-10, PETSC_DEFAULT, PETSC_DEFAULT, 10000));
    PetscCall(KSPSetNormType(*ksp, KSP_NORM_UNPRECONDITIONED));
    // Has to come after the defaults, which it may overwrite, and before the type test below,
    // which needs the final type.
    PetscCall(KSPSetFromOptions(*ksp));
    // A direct solve (-ksp_type preonly) measures no residual on the way.
    PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(*ksp), KSPPREONLY, &preonly));
    if (preonly) PetscCall(KSPSetNormType(*ksp, KSP_NORM_NONE));
    PetscCall(KSPSetUp(*ksp));
    PetscFunctionReturn(0);
}

PetscErrorCode show_solver_options(MPI_Comm comm)
{
    Mat K;
    KSP ksp;
    PetscInt first = 0, end = 0;
    PetscFunctionBeginUser;
    PetscCall(MatCreate(comm, &K));
    PetscCall(MatSetSizes(K, PETSC_DECIDE, PETSC_DECIDE, 1, 1));
    PetscCall(MatSetFromOptions(K));
    PetscCall(MatSetUp(K));
    PetscCall(MatGetOwnershipRange(K, &first, &end));
    // Just the rank owning the single row enters this loop; the others have first == end but still
    // join the collective assembly.
    for (PetscInt row = first; row < end; ++row) PetscCall(MatSetValue(K, row, row, 1.0, INSERT_VALUES));
    PetscCall(MatAssemblyBegin(K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(K, MAT_FINAL_ASSEMBLY));
    PetscCall(set_up_solver(comm, K, PETSC_TRUE, &ksp));
    PetscCall(KSPDestroy(&ksp));
    PetscCall(MatDestroy(&K));
    PetscFunctionReturn(0);
}

PetscErrorCode report_solver(KSP ksp)
{
    KSPType ksp_type;
    PCType pc_type;
    PC pc;
    PetscFunctionBeginUser;
    PetscCall(KSPGetType(ksp, &ksp_type));
    PetscCall(KSPGetPC(ksp, &pc));
    PetscCall(PCGetType(pc, &pc_type));
    PetscCall(
        PetscPrintf(PetscObjectComm(reinterpret_cast<PetscObject>(ksp)), "  Solver: %s + %s\n", ksp_type, pc_type));
    PetscFunctionReturn(0);
}
