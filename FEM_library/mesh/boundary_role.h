// What the records of each boundary kind (a boundary table of the registry,
// io/input_table_registry.h) do: which values it accepts, the P1 terms a
// record adds (or, for radiation, its terms at a field), whether it anchors
// the part of the mesh it touches, and the heat it takes out; and its node
// columns, the facet nodes of the element kind of its meshes.
#pragma once

#include "io/input_table_registry.h"
#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <string>

// From a record's values (the columns after its node ids), its measure
// (length or area) and its node count n.
struct boundary_role {
    table_role role;
    char const* word;             // the record's term in messages: "flux", "convection"
    char const* plural;           // and of many records: "fluxes", "convection"
    char const* record_overflow;  // a record whose terms overflowed: "the load (value times size) is"
    char const* system_terms;     // the terms in the global system: "the Neumann loads"
    // In groups.json: the kind of a group of its records ("neumann") and
    // the keys of its values ("value"; "h", "u_inf").
    char const* group_kind;
    char const* value_keys[2];
    // "" or why row `row` (0-based) of `file` cannot hold `values`, naming
    // its line and the value; T = u + kelvin_offset where the values are
    // temperatures that need temperature_unit.txt (needs_temperature_unit).
    std::string (*value_problem)(char const* file, long long row, double const* values, double kelvin_offset);
    bool needs_temperature_unit;
    // Its kernel terms, unsigned (p1_kernel.h): load[n], and matrix[n x n]
    // (row-major) when has_matrix; nullptr for a role whose terms depend on
    // the solution (nonlinear_terms instead).
    bool has_matrix;
    void (*terms)(double const* values, double measure, int n, double* matrix, double* load);
    // Whether the record fixes the level of the solution on the part of the
    // mesh it touches, as a Dirichlet node does.
    bool (*anchors)(double const* values);
    // Heat leaving the domain through the record for nodal values u[n].
    double (*heat_out)(double const* values, double measure, double const* u, int n, double kelvin_offset);
    // The same terms of a quadratic piece (a 3-node edge, a 6-node face)
    // from the integrals of its shape functions (p2_kernel.h); nullptr where
    // quadratic pieces are not solved.
    void (*quadratic_terms)(double const* values, p2_facet_moments const& moments, double* matrix, double* load);
    // A nonlinear role's terms at nodal values u[n] by the nodal rule (each
    // node taking measure / n), times `sign`: F[n] its heat out, J[n x n]
    // (row-major) their derivative. nullptr for the linear roles.
    void (*nonlinear_terms)(double const* values, double measure, int n, int sign, double kelvin_offset,
                            double const* u, double* F, double* J);

    bool linear() const { return nonlinear_terms == nullptr; }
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
    if (!role.linear()) {  // terms at a field: the steps make them
        for (int j = 0; j < n; ++j) load[j] = 0.0;
        for (int j = 0; j < n * n && matrix != nullptr && role.has_matrix; ++j) matrix[j] = 0.0;
        return;
    }
    if (n > dim)
        role.quadratic_terms(values, n == 3 ? p2_facet_integrals<1>(corner) : p2_facet_integrals<2>(corner), matrix,
                             load);
    else
        role.terms(values, p1_facet_measure(corner, n), n, role.has_matrix ? matrix : nullptr, load);
}

// The role of a boundary table, or of its kind of table (flux, convection, radiation).
boundary_role const& boundary_role_of(input_table const& table);
boundary_role const& boundary_role_of(table_role role);

// Node id columns of `table` on a mesh of `mesh` elements: a boundary
// table's facet nodes (of the linear kind of its dimension on meshes of
// another), the element's for connectivity.txt, 1 for dirichlet_bc.txt, else 0.
int node_columns(input_table const& table, element_kind const& mesh);
// The role whose groups groups.json calls `kind` ("neumann", "convection",
// "radiation"), nullptr for none.
boundary_role const* boundary_role_of_group(char const* kind);

// A boundary table's node columns on the meshes it belongs to.
int facet_nodes(input_table const& table);
