// Moves the checked input from the ranks that read it straight to the
// ranks that own its nodes after partitioning: nodes with their
// coordinates and Dirichlet conditions to their owner, each element and
// Neumann record to every rank owning one of its nodes, and the other
// nodes those reach (ghosts) from their owners. Nothing passes through
// one rank.
#pragma once

#include "mesh_share.h"
#include "partition_nodes.h"
#include "table_slice.h"

#include <mpi.h>
#include <string>

// Collective. `disagreement` receives, on every rank, "" or the warning for
// the first node listed in dirichlet_bc.txt with different values; as in
// the console program the last listing holds.
mesh_share distribute_mesh(MPI_Comm comm, input_slices const& slices, node_numbering const& numbering, int dim,
                           std::string& disagreement);
