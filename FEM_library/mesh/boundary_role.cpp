#include "mesh/boundary_role.h"

#include "mesh/p1_kernel.h"

namespace {

// A Neumann value is D du/dn: the heat flowing in, value x measure, with
// the load value x measure / n on each node.
void flux_terms(double const* values, double measure, int n, double*, double* load)
{
    for (int j = 0; j < n; ++j) load[j] = p1_boundary_share(values[0], measure, n);
}
void flux_quadratic_terms(double const* values, p2_facet_moments const& m, double*, double* load)
{
    for (int j = 0; j < m.n; ++j) load[j] = values[0] * m.load[j];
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
void convection_quadratic_terms(double const* values, p2_facet_moments const& m, double* matrix, double* load)
{
    for (int j = 0; j < m.n; ++j) {
        load[j] = (values[0] * values[1]) * m.load[j];
        for (int k = 0; k < m.n; ++k) matrix[j * m.n + k] = values[0] * m.mass[j * m.n + k];
    }
}
bool convection_anchors(double const* values) { return values[0] > 0.0; }
double convection_heat_out(double const* values, double measure, double const* u, int n)
{
    double mean = 0.0;
    for (int j = 0; j < n; ++j) mean += u[j];
    return values[0] * measure * (mean / n - values[1]);
}

boundary_role const flux{table_role::flux,
                         "flux",
                         "fluxes",
                         "the load (value times size) is",
                         "the Neumann loads",
                         false,
                         flux_terms,
                         flux_anchors,
                         flux_heat_out,
                         flux_quadratic_terms};
boundary_role const convection{
    table_role::convection, "convection",
    "convection",           "the convection terms (h or h times the ambient value, times size) are",
    "the convection terms", true,
    convection_terms,       convection_anchors,
    convection_heat_out,    convection_quadratic_terms};

}  // namespace

boundary_role const& boundary_role_of(table_role role) { return role == table_role::convection ? convection : flux; }

boundary_role const& boundary_role_of(input_table const& table) { return boundary_role_of(table.role); }

int node_columns(input_table const& table, element_kind const& mesh)
{
    if (table.is_boundary())
        return (mesh.dim == table.boundary_dim ? mesh : element_kind_of_dimension(table.boundary_dim)).nodes_per_facet;
    if (table.role == table_role::dirichlet) return 1;
    return table.table == &input_tables::connectivity ? mesh.nodes_per_element : 0;
}

int facet_nodes(input_table const& table) { return node_columns(table, element_kind_of_dimension(table.boundary_dim)); }
