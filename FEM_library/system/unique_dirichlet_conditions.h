// One Dirichlet condition per node, however often the table lists it.
// Listing a node twice (two boundary groups sharing a corner) would subtract
// its column twice under row substitution and make the Lagrange system
// singular; the last listing's value holds.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <utility>
#include <vector>

// Rows of `table` as (node, value) in order of the node's first listing,
// each with its last listed value. Node ids are truncated toward zero.
// `disagreement` receives "" or one line naming the first node whose
// listings disagree (and how many such nodes there are).
std::vector<std::pair<int, double>> unique_dirichlet_conditions(Eigen::MatrixXd const& table, int n,
                                                                std::string& disagreement);
