#include "system/unique_dirichlet_conditions.h"

#include "input/warning_texts.h"

std::vector<std::pair<int, double>> unique_dirichlet_conditions(Eigen::MatrixXd const& table, int n,
                                                                std::string& disagreement)
{
    disagreement.clear();
    std::size_t disagreeing = 0;
    long first_node = -1, first_listing = 0, second_listing = 0;
    double first_held = 0.0, first_value = 0.0;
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
        if (!(held == value) && !reported[at]) {
            if (disagreeing++ == 0) {
                first_node = node;
                first_listing = first_row[at];
                second_listing = static_cast<long>(i);
                first_held = held;
                first_value = value;
            }
            reported[at] = true;
        }
        held = value;
    }
    if (disagreeing > 0)
        disagreement =
            dirichlet_disagreement(first_node, first_listing, second_listing, first_held, first_value, disagreeing);
    return conditions;
}
