// The node graph the partitioner is given: a rank's block of input nodes
// in groups, each node not yet grouped starting a group with the ungrouped
// nodes of its block that it shares elements with (up to 8). The groups are
// the graph's vertices, weighted by their node count, and the links between
// their nodes its edge weights. Made without communication while the graph
// is built, it spares PT-Scotch the first levels of its own coarsening:
// on a 1e6-node cube at 2 ranks, 0.1 s of partitioning instead of 0.75 s
// on the node graph itself, with the same balance and solver times.
#pragma once

#include <mpi.h>
#include <petscsys.h>
#include <vector>

struct coarse_node_graph {
    std::vector<PetscInt> vertex_of;  // per block node: its vertex, numbered from 0 on this rank
    PetscInt first_vertex = 0;        // the global number of this rank's vertex 0
    PetscInt vertices = 0, total_vertices = 0;
    // PetscMalloc'ed rows (sorted global vertex numbers without the vertex
    // itself), edge weights and vertex weights, for MatCreateMPIAdj and
    // MatPartitioningSetVertexWeights, which take them over.
    PetscInt *ia = nullptr, *ja = nullptr, *edge_weights = nullptr, *vertex_weights = nullptr;
};

// `element_nodes`: `per_element` local node ids per element, the block's
// `rows` nodes first, then `others` (the global ids of the other nodes the
// elements reach, sorted), as localize_ids numbers them.
PetscErrorCode build_coarse_node_graph(MPI_Comm comm, std::vector<PetscInt> const& element_nodes, int per_element,
                                       PetscInt rows, std::vector<PetscInt> const& others, coarse_node_graph* graph);
