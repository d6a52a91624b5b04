// The nodes of a rank's share of the mesh: the ones it owns after
// partitioning, sent by the ranks that read them, and the others its
// elements and records reach (ghosts), fetched from their owners. The first
// and the last step of distributing the mesh.
#pragma once

#include "mesh_share.h"
#include "partition_nodes.h"
#include "table_slice.h"

#include <petscsys.h>

// Collective. Each node of this rank's `coordinates` slice goes to its new
// owner with its input id and coordinates: fills the owned part of
// row_of_local, input_of_local and coordinates. share.first_rows, owned and
// dim must be set.
PetscErrorCode receive_owned_nodes(MPI_Comm comm, table_slice const& coordinates, node_numbering const& numbering,
                                   mesh_share* share);

// Collective, once every element and record is in: their node rows become
// local ids (owned first, then the ghosts in row order), and the ghosts get
// their coordinates, Dirichlet conditions and input ids from their owners.
PetscErrorCode fetch_ghosts(MPI_Comm comm, mesh_share* share);
