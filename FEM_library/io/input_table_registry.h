// The tables of an input folder as data: one row per table file, in the
// order they are read. The boundary tables are the boundary kinds: their
// node columns are the facet nodes of the element kind of their dimension,
// and their role names the terms a record adds, whether it anchors the part
// of the mesh it touches, and the heat it takes out. The readers, checks,
// warnings and writers iterate these rows instead of naming the files, so a
// new boundary kind is a new row (and its role).
#pragma once

#include "input/input_shapes.h"
#include "io/input_tables.h"

struct element_kind;

enum class table_role { general, mesh, dirichlet, flux, convection };

// What the records of a boundary kind do, from a record's values (the
// columns after its node ids), its measure (length or area) and its node
// count n.
struct boundary_role {
    table_role role;
    char const* word;             // the record's term in messages: "flux", "convection"
    char const* plural;           // and of many records: "fluxes", "convection"
    char const* record_overflow;  // a record whose terms overflowed: "the load (value times size) is"
    char const* system_terms;     // the terms in the global system: "the Neumann loads"
    // Its kernel terms, unsigned (p1_kernel.h): load[n], and matrix[n x n]
    // (row-major) when has_matrix.
    bool has_matrix;
    void (*terms)(double const* values, double measure, int n, double* matrix, double* load);
    // Whether the record fixes the level of the solution on the part of the
    // mesh it touches, as a Dirichlet node does.
    bool (*anchors)(double const* values);
    // Heat leaving the domain through the record for nodal values u[n].
    double (*heat_out)(double const* values, double measure, double const* u, int n);
};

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
    bool optional;                  // may be left out without general.txt announcing its rows as 0
    char const* layout;             // its columns, as messages name them
    char const* records;            // its rows in messages: "edge Neumann records"
    boundary_role const* boundary;  // nullptr unless flux or convection
    Eigen::MatrixXd input_tables::*table;
    table_shape input_shapes::*shape;  // nullptr for general.txt

    // Node id columns on a mesh of `mesh` elements: a boundary table's facet
    // nodes (of the linear kind of its dimension on meshes of another),
    // the element's for connectivity.txt, 1 for dirichlet_bc.txt, else 0.
    int node_columns(element_kind const& mesh) const;
    // A boundary table's node columns on the meshes it belongs to.
    int facet_nodes() const;
};

struct input_table_rows {
    input_table const* first;
    input_table const* last;
    input_table const* begin() const { return first; }
    input_table const* end() const { return last; }
};

// Every table, in reading order: general, connectivity, coordinates,
// dirichlet_bc, material, source, then the boundary tables (edge and face
// Neumann, edge and face convection).
input_table_rows input_table_registry();

// The table of file name `file`, nullptr for none.
input_table const* input_table_named(char const* file);

// The boundary table of `role` (flux or convection) on meshes of `dim` dimensions.
input_table const& boundary_table(table_role role, int dim);
