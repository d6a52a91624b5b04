/*
 * Reduces a Dirichlet table to one (node, value) pair per node in a single pass over its rows.
 * Arrays indexed by node id remember where a node's pair sits, the row that first listed it and
 * whether its disagreement has been counted. The message describes the first disagreement met, and
 * the total is appended once the pass has ended.
 */
#include "unique_dirichlet_conditions.h"

#include "exact_text.h"

std::vector<std::pair<int, double>> unique_dirichlet_conditions(Eigen::MatrixXd const& table, int n,
                                                                std::string& disagreement)
{
    disagreement.clear();
    std::size_t disagreeing = 0;
    std::vector<std::pair<int, double>> conditions;
    if (table.cols() < 2) return conditions;
    conditions.reserve(static_cast<std::size_t>(table.rows()));
    // Position of each node's condition in `conditions`, -1 while unlisted.
    std::vector<long> slot(static_cast<std::size_t>(n > 0 ? n : 0), -1);
    std::vector<long> first_row(slot.size(), -1);
    std::vector<bool> reported(slot.size(), false);
    for (Eigen::Index i = 0; i < table.rows(); ++i) {
        int const node = static_cast<int>(table(i, 0));
        double const value = table(i, 1);
        if (node < 0 || node >= n) continue;  // rejected by the input validation before we get here
        auto const at = static_cast<std::size_t>(node);
        if (slot[at] < 0) {
            slot[at] = static_cast<long>(conditions.size());
            first_row[at] = static_cast<long>(i);
            conditions.emplace_back(node, value);
            continue;
        }
        double& held = conditions[static_cast<std::size_t>(slot[at])].second;
        // Compares with the value held just before, not with the first one. Listings 1, 2, 1
        // differ twice, but `reported` counts the node once. A NaN equals nothing, so a repeated
        // NaN also counts as a disagreement.
        if (!(held == value) && !reported[at]) {
            if (disagreeing++ == 0)
                disagreement = "dirichlet_bc.txt: node " + std::to_string(node) + " is listed on lines " +
                               std::to_string(first_row[at] + 1) + " and " + std::to_string(i + 1) +
                               " with different values (" + exact_text(held) + ", " + exact_text(value) +
                               "); the last listing holds";
            reported[at] = true;
        }
        // Must follow the message: `held` refers to the stored pair, and the text needs its old
        // value.
        held = value;
    }
    if (disagreeing > 1) disagreement += " (" + std::to_string(disagreeing) + " nodes with different values in all)";
    return conditions;
}
