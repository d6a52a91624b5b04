// The heat flux q = -D grad u of every element, with |q| and its group,
// brought to the ranks that hold the element's row of connectivity.txt, for
// results.h5. Each element is computed once, by the rank owning its first
// node (every rank holding the element has its nodes' values then).
#pragma once

#include "mesh_share.h"
#include "table_slice.h"

#include <petscvec.h>
#include <vector>

struct element_flux_slice {
    std::vector<double> q;          // dim values per row of this rank's connectivity slice
    std::vector<double> magnitude;  // one per row
    std::vector<double> group;      // one whole number per row; -1 when the groups are too many to number (see below)
    bool numbered = true;
};

// Collective. `u`: the solution at this rank's owned nodes, Dirichlet values
// exact. The group numbers follow the console program's (elements of equal D
// and s share one, numbered by first occurrence in the element list); they
// are agreed by gathering each rank's distinct pairs on every rank, so past
// 65536 pairs in all no number is given (numbered false, groups -1).
PetscErrorCode element_flux_rows(MPI_Comm comm, mesh_share const& share, std::vector<double> const& u,
                                 table_slice const& connectivity, element_flux_slice* out);
