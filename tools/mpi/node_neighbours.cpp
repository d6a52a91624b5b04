/*
 * Inverts the element table into one list of elements per node, then walks a node's list to gather
 * the distinct nodes of those elements. The inverted lists are built once and stay fixed, while
 * each neighbour query reuses the same marker array and result vector. A returned list therefore
 * lasts only until the next query, and the element table, held by reference, must outlive the
 * object.
 */
#include "node_neighbours.h"

#include <numeric>

node_neighbours::node_neighbours(std::vector<PetscInt> const& nodes, int const n, PetscInt const rows,
                                 PetscInt const node_count)
    : element_nodes(nodes), per_element(n), start(static_cast<std::size_t>(rows) + 1, 0),
      marker(static_cast<std::size_t>(node_count), -1)
{
    // Counts go one slot up, so the running sum turns them into starts: counts 2 and 3 become 0,
    // 2, 5.
    for (PetscInt node : element_nodes)
        if (node < rows) ++start[static_cast<std::size_t>(node) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    incident.resize(static_cast<std::size_t>(start.back()));
    // Write cursors are a copy, because start must still mark where each list begins afterwards.
    std::vector<PetscInt> at(start.begin(), start.end() - 1);
    std::size_t const elements = element_nodes.size() / static_cast<std::size_t>(n);
    for (std::size_t e = 0; e < elements; ++e)
        for (int k = 0; k < n; ++k) {
            PetscInt const node = element_nodes[e * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)];
            if (node < rows)
                incident[static_cast<std::size_t>(at[static_cast<std::size_t>(node)]++)] = static_cast<PetscInt>(e);
        }
}

std::vector<PetscInt> const& node_neighbours::of(PetscInt const i)
{
    found.clear();
    ++stamp;  // marks of earlier calls, for this node too, no longer count
    for (PetscInt p = start[static_cast<std::size_t>(i)]; p < start[static_cast<std::size_t>(i) + 1]; ++p) {
        PetscInt const* nodes = element_nodes.data() + static_cast<std::size_t>(incident[static_cast<std::size_t>(p)]) *
                                                           static_cast<std::size_t>(per_element);
        for (int k = 0; k < per_element; ++k) {
            long long& mark = marker[static_cast<std::size_t>(nodes[k])];
            if (mark != stamp) {
                mark = stamp;
                found.push_back(nodes[k]);
            }
        }
    }
    return found;
}
