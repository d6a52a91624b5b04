#include "unique_dirichlet_conditions.h"

#include <cstdio>

std::vector<std::pair<int, double>> unique_dirichlet_conditions(Eigen::MatrixXd const& table, int const& n)
{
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
            std::fprintf(stderr,
                         "dirichlet_bc.txt: node %d is listed on lines %ld and %ld with different values (%.17g, "
                         "%.17g); the last listing holds\n",
                         node, first_row[at] + 1, static_cast<long>(i) + 1, held, value);
            reported[at] = true;
        }
        held = value;
    }
    return conditions;
}
