// The node graph the partitioner is given: a rank's block of input nodes,
// each node paired with one unpaired neighbour of the same block, the pairs
// being the graph's vertices (weighted by their node count) and the node
// links between two pairs its edge weights. It is the first level of the
// coarsening PT-Scotch does itself, done here without communication while
// the graph is built: PT-Scotch gets half the vertices and a third of the
// edges to coarsen and refine.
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
coarse_node_graph build_coarse_node_graph(MPI_Comm comm, std::vector<PetscInt> const& element_nodes, int per_element,
                                          PetscInt rows, std::vector<PetscInt> const& others);
