#include "parallel_contrast_warning.h"

#include "input/diffusivity_contrast.h"

double slice_diffusivity_contrast(MPI_Comm comm, table_slice const& material)
{
    diffusivity_range mine;
    for (PetscInt e = 0; e < material.rows; ++e) mine.include(material(e, 0));
    diffusivity_range all;
    MPI_Allreduce(&mine.smallest, &all.smallest, 1, MPI_DOUBLE, MPI_MIN, comm);
    MPI_Allreduce(&mine.largest, &all.largest, 1, MPI_DOUBLE, MPI_MAX, comm);
    return all.contrast();
}

PetscErrorCode parallel_contrast_warning(KSP ksp, double contrast, std::string* line)
{
    KSPType ksp_type;
    PCType pc_type;
    PC pc;
    PetscBool direct = PETSC_FALSE;

    PetscFunctionBeginUser;
    PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(ksp), KSPPREONLY, &direct));
    PetscCall(KSPGetType(ksp, &ksp_type));
    PetscCall(KSPGetPC(ksp, &pc));
    PetscCall(PCGetType(pc, &pc_type));
    *line = contrast_warning(contrast, parallel_contrast_limits(direct), std::string(ksp_type) + " + " + pc_type,
                             "a direct solve (-ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps)");
    PetscFunctionReturn(0);
}
