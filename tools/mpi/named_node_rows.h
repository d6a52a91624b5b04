// The renumbered row of every node that this rank's slices of the input
// tables name (elements, Dirichlet conditions, Neumann and convection
// records), asked of the ranks that read those nodes: the first step of
// distributing the mesh, after which every record knows the ranks that own
// its nodes.
#pragma once

#include "partition_nodes.h"
#include "table_slice.h"

#include <petscsys.h>

#include <vector>

// The first `count` rows of `table` name `nodes` nodes each, in its first columns.
struct naming_table {
    table_slice const* table;
    PetscInt count;
    int nodes;
};

struct named_node_rows {
    std::vector<PetscInt> rows;        // every table's node rows, one table after the other
    std::vector<std::size_t> offsets;  // where table t's rows start in `rows`
    PetscInt const* of(std::size_t t) const { return rows.data() + offsets[t]; }
};

// Collective.
PetscErrorCode name_node_rows(MPI_Comm comm, std::vector<naming_table> const& tables, PetscInt block_rows,
                              node_numbering const& numbering, named_node_rows* named);
