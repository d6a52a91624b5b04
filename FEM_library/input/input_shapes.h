// What the consistency rules look at in a table besides its values: its row
// and column counts, and whether it is the single value 0 that stands for "no
// records". The console program takes them from its matrices; the MPI tool,
// which holds no table whole, from reductions over its ranks' slices.
#pragma once

#include <Eigen/Dense>

struct table_shape {
    long long rows = 0, cols = 0;
    bool single_zero = false;  // the 1x1 table 0
};

struct input_shapes {
    table_shape connectivity, coordinates, dirichlet_bc, material, source, line_neumann_bc, surf_neumann_bc;
    // Convection tables: "no records" unless the caller holds them.
    table_shape line_robin_bc{1, 1, true}, surf_robin_bc{1, 1, true};
};

table_shape shape_of(Eigen::MatrixXd const& table);

struct input_table;
// The field of `shapes` that holds the shape of registry table `table`
// (io/input_table_registry.h); nullptr for general.txt.
table_shape* shape_field(input_shapes& shapes, input_table const& table);
table_shape const* shape_field(input_shapes const& shapes, input_table const& table);
