// Splits the nodes among the ranks and renumbers them so that each rank
// owns one contiguous block of rows, numbered along a space-filling curve
// (curve_order.h) inside it. By default each rank takes one run of that
// curve, equal in nodes: no graph is built, and on one machine the solver
// runs as fast as on the graph partitioner's parts. Or by a graph
// partitioner (PT-Scotch via PETSc's MatPartitioning, run on the
// distributed node graph, its nodes grouped as coarse_node_graph says),
// whose parts cut fewer links where communication costs more (several
// nodes): each rank builds the graph rows of its own run of the curve from
// the elements sent to it; no rank sees the whole graph.
#pragma once

#include "table_slice.h"

#include <mpi.h>
#include <petscsys.h>
#include <vector>

struct node_numbering {
    // The renumbered row of each node of this rank's coordinates slice.
    std::vector<PetscInt> row_of_block_node;
    // Every rank: rank r owns rows [first_rows[r], first_rows[r+1]).
    std::vector<PetscInt> first_rows;
    // Every rank: rank r's coordinates slice starts at input node block_starts[r].
    std::vector<PetscInt> block_starts;
};

// The rank of a row or input node, from a table of starts as above.
int owner_of(std::vector<PetscInt> const& starts, PetscInt index);

// The distinct ranks owning the `count` rows or nodes at `ids` (as PetscInt
// or as the doubles of a table), in order of first appearance.
template <class id_type>
void owners_of(std::vector<PetscInt> const& starts, id_type const* ids, int count, std::vector<int>& ranks)
{
    ranks.clear();
    for (int k = 0; k < count; ++k) {
        int const r = owner_of(starts, static_cast<PetscInt>(ids[k]));
        bool seen = false;
        for (int q : ranks) seen = seen || q == r;
        if (!seen) ranks.push_back(r);
    }
}

enum class partition_method { curve, graph };

PetscErrorCode partition_nodes(MPI_Comm comm, table_slice const& connectivity, table_slice const& coordinates,
                               partition_method method, node_numbering* numbering);
