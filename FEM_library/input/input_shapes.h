// What the consistency rules look at in a table besides its values: its row
// and column counts, and whether it is the single value 0 that stands for "no
// records". The console program takes them from its matrices; the MPI tool,
// which holds no table whole, from reductions over its ranks' slices.
#pragma once

#include "io/input_table_registry.h"

#include <Eigen/Dense>
#include <array>

struct table_shape {
    long long rows = 0, cols = 0;
    bool single_zero = false;  // the 1x1 table 0
};

// One shape per table of the registry (io/input_table_registry.h), by file
// name; the optional tables (convection) "no records" unless the caller
// holds them.
class input_shapes {
public:
    input_shapes();
    // The table of file name `file`, which must be in the registry.
    table_shape& operator[](char const* file);
    table_shape const& operator[](char const* file) const;
    table_shape& operator[](input_table const& table);
    table_shape const& operator[](input_table const& table) const;

private:
    std::array<table_shape, input_table_count> shapes;
};

table_shape shape_of(Eigen::MatrixXd const& table);

// The shape of registry table `table` in `shapes`; nullptr for general.txt,
// whose shape the rules take from the table itself.
table_shape* shape_field(input_shapes& shapes, input_table const& table);
table_shape const* shape_field(input_shapes const& shapes, input_table const& table);
