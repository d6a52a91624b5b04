// What the records of each boundary kind (a boundary table of the registry,
// io/input_table_registry.h) do: the P1 terms a record adds, whether it
// anchors the part of the mesh it touches, and the heat it takes out; and
// its node columns, the facet nodes of the element kind of its meshes.
#pragma once

#include "io/input_table_registry.h"
#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

// From a record's values (the columns after its node ids), its measure
// (length or area) and its node count n.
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
    // The same terms of a quadratic piece (a 3-node edge, a 6-node face)
    // from the integrals of its shape functions (p2_kernel.h).
    void (*quadratic_terms)(double const* values, p2_facet_moments const& moments, double* matrix, double* load);
};

// The unsigned terms of one record of `role` with `values` and n nodes,
// `corner(i, k)` being coordinate k (of `dim`) of its node i: the P1 terms
// of a straight edge (2 nodes) or flat face (3), the quadratic piece's of a
// 3-node edge or 6-node face (vertices, then edge nodes). `matrix` (n x n,
// row-major) is written only when the role has one.
template <class corner_type>
void record_terms(boundary_role const& role, double const* values, corner_type const& corner, int n, int dim,
                  double* matrix, double* load)
{
    if (n > dim)
        role.quadratic_terms(values, n == 3 ? p2_facet_integrals<1>(corner) : p2_facet_integrals<2>(corner), matrix,
                             load);
    else
        role.terms(values, p1_facet_measure(corner, n), n, role.has_matrix ? matrix : nullptr, load);
}

// The role of a boundary table, or of its kind of table (flux or convection).
boundary_role const& boundary_role_of(input_table const& table);
boundary_role const& boundary_role_of(table_role role);

// Node id columns of `table` on a mesh of `mesh` elements: a boundary
// table's facet nodes (of the linear kind of its dimension on meshes of
// another), the element's for connectivity.txt, 1 for dirichlet_bc.txt, else 0.
int node_columns(input_table const& table, element_kind const& mesh);
// A boundary table's node columns on the meshes it belongs to.
int facet_nodes(input_table const& table);
