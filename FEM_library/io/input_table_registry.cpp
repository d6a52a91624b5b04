#include "io/input_table_registry.h"

#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"

#include <cstring>
#include <iterator>

namespace {

// A Neumann value is D du/dn: the heat flowing in, value x measure, with
// the load value x measure / n on each node.
void flux_terms(double const* values, double measure, int n, double*, double* load)
{
    for (int j = 0; j < n; ++j) load[j] = p1_boundary_share(values[0], measure, n);
}
bool flux_anchors(double const*) { return false; }
double flux_heat_out(double const* values, double measure, double const*, int) { return -values[0] * measure; }

// Convection D du/dn = -h (u - u_inf): the boundary mass matrix h N_i N_j
// into K, h u_inf N_i into f; h > 0 fixes the level as a Dirichlet node does.
void convection_terms(double const* values, double measure, int n, double* matrix, double* load)
{
    for (int j = 0; j < n; ++j) {
        load[j] = p1_boundary_share(values[0] * values[1], measure, n);
        for (int k = 0; k < n; ++k) matrix[j * n + k] = p1_convection_entry(values[0], measure, n, j == k);
    }
}
bool convection_anchors(double const* values) { return values[0] > 0.0; }
double convection_heat_out(double const* values, double measure, double const* u, int n)
{
    double mean = 0.0;
    for (int j = 0; j < n; ++j) mean += u[j];
    return values[0] * measure * (mean / n - values[1]);
}

boundary_role const flux{table_role::flux,    "flux", "fluxes",   "the load (value times size) is",
                         "the Neumann loads", false,  flux_terms, flux_anchors,
                         flux_heat_out};
boundary_role const convection{
    table_role::convection, "convection",
    "convection",           "the convection terms (h or h times the ambient value, times size) are",
    "the convection terms", true,
    convection_terms,       convection_anchors,
    convection_heat_out};

using role = table_role;
input_table const tables[] = {
    {"general.txt", role::general, 0, 0, 0, 0, false, "one entry a line", "lines", nullptr, &input_tables::general,
     nullptr},
    {"connectivity.txt", role::mesh, 2, 1, 0, 0, false, "node ids of an element", "elements", nullptr,
     &input_tables::connectivity, &input_shapes::connectivity},
    {"coordinates.txt", role::mesh, 1, 1, 0, 0, false, "coordinates", "nodes", nullptr, &input_tables::coordinates,
     &input_shapes::coordinates},
    {"dirichlet_bc.txt", role::dirichlet, 3, 2, 0, 1, false, "node id, value", "Dirichlet conditions", nullptr,
     &input_tables::dirichlet_bc, &input_shapes::dirichlet_bc},
    {"material.txt", role::mesh, 2, 1, 0, 1, false, "the element's diffusivity", "elements", nullptr,
     &input_tables::material, &input_shapes::material},
    {"source.txt", role::mesh, 2, 1, 0, 1, false, "the element's source", "elements", nullptr, &input_tables::source,
     &input_shapes::source},
    {"line_neumann_bc.txt", role::flux, 5, 1, 2, 1, false, "two node ids, flux", "edge Neumann records", &flux,
     &input_tables::line_neumann_bc, &input_shapes::line_neumann_bc},
    {"surf_neumann_bc.txt", role::flux, 6, 1, 3, 1, false, "three node ids, flux", "surface Neumann records", &flux,
     &input_tables::surf_neumann_bc, &input_shapes::surf_neumann_bc},
    {"line_robin_bc.txt", role::convection, 7, 1, 2, 2, true, "two node ids, h, ambient value", "convection edges",
     &convection, &input_tables::line_robin_bc, &input_shapes::line_robin_bc},
    {"surf_robin_bc.txt", role::convection, 8, 1, 3, 2, true, "three node ids, h, ambient value", "convection faces",
     &convection, &input_tables::surf_robin_bc, &input_shapes::surf_robin_bc},
};

}  // namespace

int input_table::node_columns(element_kind const& mesh) const
{
    if (boundary_dim > 0)
        return (mesh.dim == boundary_dim ? mesh : element_kind_of_dimension(boundary_dim)).nodes_per_facet;
    if (role == table_role::dirichlet) return 1;
    return table == &input_tables::connectivity ? mesh.nodes_per_element : 0;
}

int input_table::facet_nodes() const { return node_columns(element_kind_of_dimension(boundary_dim)); }

input_table_rows input_table_registry() { return {std::begin(tables), std::end(tables)}; }

input_table const* input_table_named(char const* file)
{
    for (input_table const& t : tables)
        if (std::strcmp(t.file, file) == 0) return &t;
    return nullptr;
}

input_table const& boundary_table(table_role role, int dim)
{
    for (input_table const& t : tables)
        if (t.role == role && t.boundary_dim == dim) return t;
    return tables[0];
}
