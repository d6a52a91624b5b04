// One Dirichlet condition per node, however often the table lists it.
// Listing a node twice (two boundary groups sharing a corner) would subtract
// its column twice under row substitution and make the Lagrange system
// singular; the last listing's value holds. The rule is written once, for a
// node's listings in row order: the console program feeds it the whole
// table, each MPI rank the listings of the nodes it owns, and the ranks'
// findings merge to the whole table's.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What the listings that disagree come to: how many nodes, and the
// disagreement on the lowest row.
struct dirichlet_disagreements {
    std::size_t nodes = 0;
    long long row = -1;  // the lowest disagreeing row, -1 while none
    long long node = 0, first_row = 0;
    double held = 0.0, value = 0.0;

    // Node `node`, first listed on `first_row`, listed on `row` with `value` while `held`.
    void note(long long node, long long first_row, long long row, double held, double value);
    // The warning for the lowest row, with `disagreeing` nodes in all (the
    // whole table's count where the findings of several ranks merge); ""
    // when none disagrees.
    std::string warning(std::size_t disagreeing) const;
};

// One node's condition as its listings arrive in row order.
class dirichlet_condition {
public:
    dirichlet_condition(double value, long long first_row) : held(value), first(first_row) {}
    // A later listing of `node` on `row`: its value holds from now on; the
    // first that differs from the value held before it is noted.
    void relist(long long node, long long row, double value, dirichlet_disagreements& found);
    double value() const { return held; }

private:
    double held;
    long long first;
    bool disagreed = false;
};

// Rows of a Dirichlet table as (node, value) in order of the node's first
// listing, each with its last listed value, and "" or one line naming the
// first node whose listings disagree (and how many such nodes there are).
struct dirichlet_conditions {
    std::vector<std::pair<int, double>> conditions;
    std::string disagreement;
};

// Node ids are truncated toward zero.
dirichlet_conditions unique_dirichlet_conditions(Eigen::MatrixXd const& table, int n);
