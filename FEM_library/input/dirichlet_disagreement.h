// The warning for a node listed more than once in dirichlet_bc.txt with
// different values, worded once for the console program and the MPI tool.
#pragma once

#include <cstddef>
#include <string>

// Node `node` first listed on 0-based row `first_row` and listed again on
// `row` with `value` while `held` was its value; `disagreeing` nodes in all.
std::string dirichlet_disagreement(long long node, long long first_row, long long row, double held, double value,
                                   std::size_t disagreeing);
