/*
 * Builds a star forest for one broadcast and destroys it again, so every rank of comm must make
 * each call, even with no indices.
 */
#include "fetch_rows.h"

#include <petscsf.h>

void fetch_rows(MPI_Comm comm, PetscInt local, std::vector<PetscInt> const& indices, MPI_Datatype unit,
                void const* held, void* wanted)
{
    PetscLayout layout;
    PetscSF sf;
    PetscCallAbort(comm, PetscLayoutCreate(comm, &layout));
    PetscCallAbort(comm, PetscLayoutSetLocalSize(layout, local));
    PetscCallAbort(comm, PetscLayoutSetUp(layout));
    PetscCallAbort(comm, PetscSFCreate(comm, &sf));
    // Null leaf positions mean contiguous storage: wanted[i] gets global entry indices[i]. With
    // blocks of 3 and 2 entries, index 4 is held[1] on rank 1.
    PetscCallAbort(comm, PetscSFSetGraphLayout(sf, layout, static_cast<PetscInt>(indices.size()), nullptr,
                                               PETSC_COPY_VALUES, indices.data()));
    PetscCallAbort(comm, PetscSFSetFromOptions(sf));
    PetscCallAbort(comm, PetscSFBcastBegin(sf, unit, held, wanted, MPI_REPLACE));
    PetscCallAbort(comm, PetscSFBcastEnd(sf, unit, held, wanted, MPI_REPLACE));
    PetscCallAbort(comm, PetscSFDestroy(&sf));
    PetscCallAbort(comm, PetscLayoutDestroy(&layout));
}
