/*
 * Reduces a table of (node, value) rows to one condition per node and reports listings that
 * disagree. Each row either opens a condition or is passed to relist, which replaces the value and
 * notes a conflict in a shared record. Conditions keep the order of first listing but carry the
 * last value listed.
 */
#include "system/unique_dirichlet_conditions.h"

#include "input/warning_texts.h"

void dirichlet_disagreements::note(long long const at_node, long long const at_first_row, long long const at_row,
                                   double const at_held, double const at_value)
{
    ++nodes;
    // Only the conflict at the lowest row is kept for the message, while the count above still
    // grows. A negative row means none is noted yet.
    if (row >= 0 && row <= at_row) return;
    row = at_row;
    node = at_node;
    first_row = at_first_row;
    held = at_held;
    value = at_value;
}

std::string dirichlet_disagreements::warning(std::size_t const disagreeing) const
{
    return row < 0 ? "" : dirichlet_disagreement(node, first_row, row, held, value, disagreeing);
}

void dirichlet_condition::relist(long long const node, long long const row, double const value,
                                 dirichlet_disagreements& found)
{
    // Written as a negated equality so that NaN counts as a conflict. Values 1, 2, 1 for one node
    // give a single note, with 1 held and 2 listed, and end at 1.
    if (!(held == value) && !disagreed) {
        disagreed = true;
        found.note(node, first, row, held, value);
    }
    held = value;
}

dirichlet_conditions unique_dirichlet_conditions(Eigen::MatrixXd const& table, int n)
{
    dirichlet_conditions result;
    std::vector<std::pair<int, double>>& conditions = result.conditions;
    if (table.cols() < 2) return result;
    std::vector<dirichlet_condition> held;
    held.reserve(static_cast<std::size_t>(table.rows()));
    // Position of each node's condition in `held`, -1 while unlisted.
    std::vector<long> slot(static_cast<std::size_t>(n > 0 ? n : 0), -1);
    std::vector<int> nodes;
    dirichlet_disagreements found;
    for (Eigen::Index i = 0; i < table.rows(); ++i) {
        int const node = static_cast<int>(table(i, 0));
        double const value = table(i, 1);
        if (node < 0 || node >= n) continue;  // rejected by the input validation before we get here
        // The reference lets the branch below record the new position directly, so each row costs
        // one lookup, not a search.
        long& at = slot[static_cast<std::size_t>(node)];
        if (at < 0) {
            at = static_cast<long>(held.size());
            held.emplace_back(value, static_cast<long long>(i));
            nodes.push_back(node);
        } else {
            held[static_cast<std::size_t>(at)].relist(node, static_cast<long long>(i), value, found);
        }
    }
    conditions.reserve(held.size());
    for (std::size_t c = 0; c < held.size(); ++c) conditions.emplace_back(nodes[c], held[c].value());
    result.disagreement = found.warning(found.nodes);
    return result;
}
