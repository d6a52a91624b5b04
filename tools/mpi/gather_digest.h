// Digests of files every rank reads a piece of: the pieces' digests,
// gathered in rank order (two numbers per rank) and combined on rank 0.
#pragma once

#include "io/content_digest.h"
#include "io/result_stamp.h"

#include <petscsys.h>
#include <string>

// Collective: rank 0's `whole` is the digest of every rank's `mine` in rank order.
PetscErrorCode gather_digest(MPI_Comm comm, content_digest const& mine, content_digest* whole);

// Collective: FOLDER/NAME read back, an even piece by each rank, and its
// digest added to rank 0's stamp; a file some rank cannot read back is left
// out of the stamp, and so not vouched for.
PetscErrorCode stamp_result_file_together(MPI_Comm comm, std::string const& folder, char const* name,
                                          result_stamp* stamp);
