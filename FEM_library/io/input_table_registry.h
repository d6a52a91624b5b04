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
#include <iterator>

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

// The rows, in reading order: general, connectivity, coordinates,
// dirichlet_bc, material, source, then the boundary tables (edge and face
// Neumann, edge and face convection, edge and face radiation).
inline constexpr input_table input_table_rows_of_folder[] = {
    {"general.txt", table_role::general, 0, 0, 0, 0, false, "one entry a line", "lines", "", &input_tables::general},
    {"connectivity.txt", table_role::mesh, 2, 1, 0, 0, false, "node ids of an element", "elements", "",
     &input_tables::connectivity},
    {"coordinates.txt", table_role::mesh, 1, 1, 0, 0, false, "coordinates", "nodes", "", &input_tables::coordinates},
    {"dirichlet_bc.txt", table_role::dirichlet, 3, 2, 0, 1, false, "node id, value", "Dirichlet conditions", "",
     &input_tables::dirichlet_bc},
    {"material.txt", table_role::mesh, 2, 1, 0, 1, false, "the element's diffusivity", "elements", "",
     &input_tables::material},
    {"source.txt", table_role::mesh, 2, 1, 0, 1, false, "the element's source", "elements", "", &input_tables::source},
    {"line_neumann_bc.txt", table_role::flux, 5, 1, 2, 1, false, "two node ids, flux", "edge Neumann records",
     "line Neumann record count", &input_tables::line_neumann_bc},
    {"surf_neumann_bc.txt", table_role::flux, 6, 1, 3, 1, false, "three node ids, flux", "surface Neumann records",
     "surface Neumann record count", &input_tables::surf_neumann_bc},
    {"line_robin_bc.txt", table_role::convection, 7, 1, 2, 2, true, "two node ids, h, ambient value",
     "convection edges", "convection edge count", &input_tables::line_robin_bc},
    {"surf_robin_bc.txt", table_role::convection, 8, 1, 3, 2, true, "three node ids, h, ambient value",
     "convection faces", "convection face count", &input_tables::surf_robin_bc},
    {"line_radiation_bc.txt", table_role::radiation, 9, 1, 2, 2, true, "two node ids, emissivity, ambient value",
     "radiation edges", "radiation edge count", &input_tables::line_radiation_bc},
    {"surf_radiation_bc.txt", table_role::radiation, 10, 1, 3, 2, true, "three node ids, emissivity, ambient value",
     "radiation faces", "radiation face count", &input_tables::surf_radiation_bc},
};

// The rows the registry holds.
constexpr std::size_t input_table_count = std::size(input_table_rows_of_folder);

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
