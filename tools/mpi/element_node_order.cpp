/*
 * Counting sort of the elements, keyed by the smallest node id of each, in time linear in elements
 * and nodes.
 */
#include "element_node_order.h"

#include <algorithm>

std::vector<std::size_t> element_order_by_lowest_node(std::vector<PetscInt> const& element_nodes, int const per_element,
                                                      PetscInt const nodes)
{
    auto const width = static_cast<std::size_t>(per_element);
    std::size_t const count = width == 0 ? 0 : element_nodes.size() / width;
    std::vector<std::size_t> lowest(count);
    std::vector<std::size_t> start(static_cast<std::size_t>(nodes) + 1, 0);
    for (std::size_t e = 0; e < count; ++e) {
        auto const first = element_nodes.begin() + static_cast<std::ptrdiff_t>(e * width);
        lowest[e] = static_cast<std::size_t>(*std::min_element(first, first + static_cast<std::ptrdiff_t>(width)));
        ++start[lowest[e] + 1];
    }
    // start[n] becomes the number of elements whose lowest node is below n, which is the first
    // position for node n. Lowest nodes 2, 0, 2 give starts 0, 1, 1 and the order 1, 0, 2.
    for (std::size_t n = 1; n < start.size(); ++n) start[n] += start[n - 1];
    std::vector<std::size_t> order(count);
    for (std::size_t e = 0; e < count; ++e) order[start[lowest[e]]++] = e;
    return order;
}
