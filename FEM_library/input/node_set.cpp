/*
 * Reduces a table row to a sorted key, so that rows naming the same nodes in different orders
 * compare equal.
 */
#include "input/node_set.h"

#include <utility>

// Insertion sort: at most four ids.
void sort_first(node_set& nodes, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && nodes[static_cast<std::size_t>(j - 1)] > nodes[static_cast<std::size_t>(j)]; --j)
            std::swap(nodes[static_cast<std::size_t>(j - 1)], nodes[static_cast<std::size_t>(j)]);
}

node_set sorted_nodes(Eigen::MatrixXd const& table, Eigen::Index row, int count)
{
    node_set nodes{-1, -1, -1, -1};
    for (int k = 0; k < count; ++k) nodes[static_cast<std::size_t>(k)] = static_cast<int>(table(row, k));
    // Only the filled places are sorted; sorting all four would move the -1 fillers to the front.
    sort_first(nodes, count);
    return nodes;
}
