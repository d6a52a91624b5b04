// The boundary records of a rank's share: each Neumann and convection
// record goes to every rank owning one of its nodes.
#pragma once

#include "table_slice.h"

#include <petscsys.h>
#include <vector>

// Collective. The first `count` rows of `table` are records of `nodes` node
// ids, renumbered in `rows` (`nodes` a record), then `width` values (the
// flux; h and u_inf). Appends the records this rank receives: their node
// rows to `node_rows`, their values to `values` and, when `input_rows` is
// given, their 0-based rows of the whole table to it (for warnings that name
// a record's line).
PetscErrorCode send_records(MPI_Comm comm, std::vector<PetscInt> const& first_rows, table_slice const& table,
                            PetscInt count, PetscInt const* rows, int nodes, int width,
                            std::vector<PetscInt>* node_rows, std::vector<double>* values,
                            std::vector<PetscInt>* input_rows = nullptr);
