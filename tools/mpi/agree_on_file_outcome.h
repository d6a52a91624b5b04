// Every rank opens a table file itself; this makes them act on one outcome,
// so that a file one rank cannot open is refused or excused on all of them.
#pragma once

#include <petscsys.h>
#include <string>

// Collective. `problem` and `unopened` are this rank's outcome of
// open_table_file (both "" when it opened the file). Afterwards both hold,
// on every rank, the outcome of the lowest rank that failed, or "" when none
// did; `failed` says whether any rank failed.
PetscErrorCode agree_on_file_outcome(MPI_Comm comm, std::string* problem, std::string* unopened, PetscBool* failed);
