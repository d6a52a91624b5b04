// The nodes along a space-filling curve (Morton order of their
// coordinates). Two uses: each rank's rows are numbered along it, so that
// the nodes of an element and of its neighbours sit close in memory
// whatever order the mesh generator wrote them in; and the partitioner's
// graph is built on blocks of the curve rather than of input rows, so that
// a block is a compact piece of the mesh and its node groups are full.
#pragma once

#include "partition_nodes.h"
#include "table_slice.h"

#include <mpi.h>
#include <petscsys.h>

#include <cstdint>
#include <vector>

// Collective. The curve key of every node of this rank's coordinates slice
// (2 or 3 columns; other slices get keys 0), on a grid over the box of all
// nodes.
PetscErrorCode curve_keys(MPI_Comm comm, table_slice const& coordinates, std::vector<std::uint64_t>* keys);

// Collective. Where each node of this rank's input block lies along the
// curve (ties in input order), the nodes cut into one run of the curve per
// rank: rank r holds positions [curve_starts[r], curve_starts[r+1]). The
// runs balance the nodes to within one cell of a 2^16-cell histogram.
PetscErrorCode curve_positions(MPI_Comm comm, std::vector<std::uint64_t> const& keys, PetscInt first_node,
                               std::vector<PetscInt>* position_of_block_node, std::vector<PetscInt>* curve_starts);

// Collective. Renumbers the rows of each rank along the curve; rows stay
// with their rank. `keys`: those of this rank's input block, whose rows
// numbering.row_of_block_node holds and which it rewrites.
PetscErrorCode order_rows_along_curve(MPI_Comm comm, std::vector<std::uint64_t> const& keys, node_numbering* numbering);
