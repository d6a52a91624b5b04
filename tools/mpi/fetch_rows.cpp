/*
 * Builds a layout from the ranks' local counts, uses it to find the holder of each wanted index,
 * and broadcasts the entries from there.
 */
#include "fetch_rows.h"

#include <petscsf.h>

PetscErrorCode fetch_rows(MPI_Comm comm, PetscInt local, std::vector<PetscInt> const& indices, MPI_Datatype unit,
                          void const* held, void* wanted)
{
    PetscLayout layout;
    PetscSF sf;
    PetscFunctionBeginUser;
    PetscCall(PetscLayoutCreate(comm, &layout));
    PetscCall(PetscLayoutSetLocalSize(layout, local));
    PetscCall(PetscLayoutSetUp(layout));
    PetscCall(PetscSFCreate(comm, &sf));
    // With 3 entries on rank 0 and 4 on rank 1, index 5 is entry 2 of rank 1.
    PetscCall(PetscSFSetGraphLayout(sf, layout, static_cast<PetscInt>(indices.size()), nullptr, PETSC_COPY_VALUES,
                                    indices.data()));
    PetscCall(PetscSFSetFromOptions(sf));
    PetscCall(PetscSFBcastBegin(sf, unit, held, wanted, MPI_REPLACE));
    PetscCall(PetscSFBcastEnd(sf, unit, held, wanted, MPI_REPLACE));
    PetscCall(PetscSFDestroy(&sf));
    PetscCall(PetscLayoutDestroy(&layout));
    PetscFunctionReturn(0);
}
