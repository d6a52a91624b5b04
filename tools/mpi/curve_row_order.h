// Renumbers each rank's rows along a space-filling curve (Morton order of
// the node coordinates) before the graph and the matrix are built, so that
// the nodes of one element and its neighbours sit close in memory whatever
// order the mesh generator wrote them in. Rows stay with the rank the
// partitioner chose; only their order inside the rank's block changes, so
// the results, mapped back to input order, keep their layout.
#pragma once

#include "partition_nodes.h"
#include "table_slice.h"

#include <mpi.h>
#include <petscsys.h>

// Collective. `coordinates`: this rank's slice of coordinates.txt, whose
// nodes numbering.row_of_block_node maps to rows; rewrites those rows.
// Ties (equal keys) keep the order they had.
PetscErrorCode order_rows_along_curve(MPI_Comm comm, table_slice const& coordinates, node_numbering* numbering);
