// Rank 0 cuts the validated input into one share per rank (the owned nodes,
// the elements and boundary records touching them, the nodes those need)
// and sends each rank its own; element work then happens where the rows
// are owned, with no off-process assembly traffic.
#pragma once

#include "input_tables.h"
#include "mesh_share.h"
#include "partition_nodes.h"

#include <mpi.h>
#include <utility>
#include <vector>

struct mesh_counts {
    int dim = 0;
    PetscInt nodes = 0, elements = 0, line_records = 0, surface_records = 0;
};

// `tables`, `numbering.row_of_node` and `conditions` (node, value; one per
// node) are read on rank 0 only; `counts` and `numbering.first_rows` on all.
mesh_share distribute_mesh(MPI_Comm comm, input_tables const& tables, mesh_counts const& counts,
                           node_numbering const& numbering, std::vector<std::pair<int, double>> const& conditions);
