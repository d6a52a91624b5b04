// Moves the checked input from the ranks that read it straight to the
// ranks that own its nodes after partitioning, in five steps (a file each):
// the renumbered rows of the nodes every record names (named_node_rows),
// the owned nodes with their coordinates (distribute_nodes), the Dirichlet
// conditions to their nodes' owners (distribute_conditions), each element
// and each Neumann and convection record to every rank owning one of its
// nodes (distribute_elements, distribute_records), and the other nodes
// those reach (ghosts) from their owners (distribute_nodes). Nothing passes
// through one rank.
#pragma once

#include "mesh_share.h"
#include "partition_nodes.h"
#include "table_slice.h"

#include <petscsys.h>
#include <string>

// Collective. `disagreement` receives, on every rank, "" or the warning for
// the first node listed in dirichlet_bc.txt with different values; as in
// the console program the last listing holds.
PetscErrorCode distribute_mesh(MPI_Comm comm, input_slices const& slices, node_numbering const& numbering, int dim,
                               mesh_share* share, std::string* disagreement);
