// The one verdict on the eight tables of a run: whether they can be solved,
// and if not the first reason, naming the file, line and value at fault.
#pragma once

#include "io/input_tables.h"

#include <string>

struct input_verdict {
    std::string problem;  // "" when the tables can be solved
    // The sign of every element's Jacobian determinant (+1 or -1; 0 when
    // refused). The element matrices carry it: -1 makes K negative definite.
    int orientation = 0;
};

// In order: a table file that is not well formed, a table that cannot be
// opened although rows are announced, the consistency rules, and what the
// later stages need (element kind, columns, node ids, shapes, orientation,
// a Dirichlet node in every connected part).
input_verdict check_input(input_tables const& tables);
