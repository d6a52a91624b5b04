// The tables of an input folder as data: one row per table file, in the
// order they are read. The boundary tables are the boundary kinds: their
// node columns are the facet nodes of the element kind of their dimension,
// and their role (mesh/boundary_role.h) names the terms a record adds,
// whether it anchors the part of the mesh it touches, and the heat it takes
// out. The readers, checks, warnings and writers iterate these rows instead
// of naming the files, so a new boundary kind is a new row (and its role).
#pragma once

#include "io/input_tables.h"

#include <cstddef>

enum class table_role { general, mesh, dirichlet, flux, convection, radiation };

struct input_table {
    char const* file;
    table_role role;
    // general.txt entries (0-based) whose sum is its row count: `count_lines`
    // of them from `count_line` (0 for general.txt itself).
    int count_line, count_lines;
    // Boundary tables: the dimension of the meshes whose facets they list;
    // 0 for the others.
    int boundary_dim;
    int value_columns;
    bool optional;        // may be left out without general.txt announcing its rows as 0
    char const* layout;   // its columns, as messages name them
    char const* records;  // its rows in messages: "edge Neumann records"
    char const* count;    // its count on general.txt in messages: "line Neumann record count" ("" for none)
    Eigen::MatrixXd input_tables::*table;

    bool is_boundary() const { return boundary_dim > 0; }
};

// The rows the registry holds.
constexpr std::size_t input_table_count = 12;

struct input_table_rows {
    input_table const* first;
    input_table const* last;
    input_table const* begin() const { return first; }
    input_table const* end() const { return last; }
};

// Every table, in reading order: general, connectivity, coordinates,
// dirichlet_bc, material, source, then the boundary tables (edge and face
// Neumann, edge and face convection, edge and face radiation).
input_table_rows input_table_registry();

// The table of file name `file`, nullptr for none.
input_table const* input_table_named(char const* file);

// The boundary table of `role` (flux, convection, radiation) on meshes of `dim` dimensions.
input_table const& boundary_table(table_role role, int dim);
