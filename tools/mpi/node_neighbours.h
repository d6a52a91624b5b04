// The nodes that share an element with a given node, for the first `rows`
// nodes of a share of elements (local ids): the partitioner's node graph
// and the pattern of a rank's matrix rows are both these lists. Repeats
// are dropped with a marker per node rather than by sorting every
// element's contribution, which in 3D is six times longer than the list.
#pragma once

#include <petscsys.h>
#include <vector>

class node_neighbours {
public:
    // `element_nodes`: `per_element` local ids per element, each below `node_count`.
    node_neighbours(std::vector<PetscInt> const& element_nodes, int per_element, PetscInt rows, PetscInt node_count);

    // Node i's neighbours, itself included, in the order first met.
    std::vector<PetscInt> const& of(PetscInt i);

    // The elements holding node i: element_list()[first(i)] .. [first(i+1)-1].
    PetscInt first(PetscInt i) const { return start[static_cast<std::size_t>(i)]; }
    std::vector<PetscInt> const& element_list() const { return incident; }

private:
    std::vector<PetscInt> const& element_nodes;
    int per_element;
    std::vector<PetscInt> start, incident;
    std::vector<long long> marker;
    long long stamp = -1;
    std::vector<PetscInt> found;
};
