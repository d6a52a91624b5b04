#include "input/repeated_rows.h"

#include "input/node_set.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int smallest_node(Eigen::MatrixXd const& table, Eigen::Index row, int columns)
{
    double smallest = table(row, 0);
    for (int k = 1; k < columns; ++k) smallest = std::min(smallest, table(row, k));
    return static_cast<int>(smallest);
}

}  // namespace

// Rows with the same node set share their smallest node, so only rows of
// one such group need comparing. Only the groups are stored (an int per row
// and per node); the sorted node sets are made for one group at a time and
// sorted, so that equal sets lie side by side, the earliest row first.
repeated_rows find_repeated_rows(Eigen::MatrixXd const& table, Eigen::Index const rows, int const columns,
                                 int const node_count)
{
    std::vector<int> start(static_cast<std::size_t>(node_count) + 1, 0);
    for (Eigen::Index r = 0; r < rows; ++r) ++start[static_cast<std::size_t>(smallest_node(table, r, columns)) + 1];
    for (std::size_t n = 0; n < static_cast<std::size_t>(node_count); ++n) start[n + 1] += start[n];
    std::vector<int> order(static_cast<std::size_t>(rows));
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (Eigen::Index r = 0; r < rows; ++r)
            order[static_cast<std::size_t>(next[static_cast<std::size_t>(smallest_node(table, r, columns))]++)] =
                static_cast<int>(r);
    }

    repeated_rows found;
    std::vector<std::pair<node_set, int>> group;  // (sorted nodes, row)
    for (std::size_t n = 0; n < static_cast<std::size_t>(node_count); ++n) {
        if (start[n + 1] - start[n] < 2) continue;
        group.clear();
        for (int i = start[n]; i < start[n + 1]; ++i) {
            int const row = order[static_cast<std::size_t>(i)];
            group.emplace_back(sorted_nodes(table, row, columns), row);
        }
        std::sort(group.begin(), group.end());
        std::size_t earliest = 0;  // the first row of the current run of equal sets
        for (std::size_t i = 1; i < group.size(); ++i) {
            if (group[i].first != group[earliest].first) {
                earliest = i;
                continue;
            }
            ++found.count;
            if (found.first < 0 || group[i].second < found.first)
                found.first = group[i].second, found.twin = group[earliest].second;
        }
    }
    return found;
}
