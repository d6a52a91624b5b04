// An order of elements by their lowest local node, found by counting.
// Code that walks each node's elements (the partitioner's graph, the rows
// of the matrix) then reads neighbouring elements from neighbouring memory;
// elements that arrive in the order of a mesh generator's element list sit
// all over it.
#pragma once

#include <petscsys.h>

#include <cstddef>
#include <vector>

// `element_nodes`: `per_element` local ids an element, each below `nodes`.
// Returns the elements' old positions in their new order (stable).
std::vector<std::size_t> element_order_by_lowest_node(std::vector<PetscInt> const& element_nodes, int per_element,
                                                      PetscInt nodes);

// `values` (`width` entries an element) rearranged in `order`.
template <class value_type>
void rearrange_elements(std::vector<value_type>& values, std::size_t width, std::vector<std::size_t> const& order)
{
    std::vector<value_type> sorted(values.size());
    for (std::size_t p = 0; p < order.size(); ++p)
        for (std::size_t k = 0; k < width; ++k) sorted[p * width + k] = values[order[p] * width + k];
    values.swap(sorted);
}
