/*
 * Defines how flux, convection and radiation records behave, as three constant sets of function
 * pointers. Callers select a set by table role or by group name and then work through its pointers
 * without knowing the kind. Flux and convection supply linear and quadratic kernels that depend on
 * the record alone, while radiation supplies terms evaluated at a given field. The heat_out
 * functions share one sign, positive for heat leaving the domain. The last two functions work out
 * how many node id columns a table has from its role and the element kind.
 */
#include "mesh/boundary_role.h"

#include "input/convection_value_problem.h"
#include "input/radiation_records.h"
#include "mesh/p1_kernel.h"

#include <cstring>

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
// The value counts heat flowing in, so the sign flips here; neither the nodal values nor the
// offset matters.
double flux_heat_out(double const* values, double measure, double const*, int, double) { return -values[0] * measure; }
// A flux is any number: one that overflows the system is refused with its terms.
std::string no_value_problem(char const*, long long, double const*, double) { return ""; }

// Convection D du/dn = -h (u - u_inf): the boundary mass matrix h N_i N_j
// into K, h u_inf N_i into f; h > 0 fixes the level as a Dirichlet node does.
void convection_terms(double const* values, double measure, int n, double* matrix, double* load)
{
    // `matrix` is written without a null check, so it must have room for n x n entries; has_matrix
    // is set for this role, and record_terms then passes the caller's buffer on.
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
// With h = 0 the matrix entries vanish and the solution could still shift by a constant, so such a
// record fixes nothing.
bool convection_anchors(double const* values) { return values[0] > 0.0; }
double convection_heat_out(double const* values, double measure, double const* u, int n, double)
{
    double mean = 0.0;
    for (int j = 0; j < n; ++j) mean += u[j];
    // The integral of a linear u is the measure times its nodal mean. With h = 10, measure 2, u =
    // {30, 50} and u_inf = 20 the mean is 40 and the heat out is 10 * 2 * 20 = 400.
    return values[0] * measure * (mean / n - values[1]);
}

std::string convection_values(char const* file, long long row, double const* values, double)
{
    return convection_row_problem(file, row, values[0], values[1]);
}

// Radiation eps sigma (T^4 - T_inf^4) out, T = u + kelvin_offset: its terms
// depend on u, so it has no linear terms; it does not anchor the level (a
// Dirichlet value or convection is still needed, as for the linear start).
std::string radiation_values(char const* file, long long row, double const* values, double kelvin_offset)
{
    return radiation_value_problem(file, row, values[0], values[1], kelvin_offset);
}
bool radiation_anchors(double const*) { return false; }
// Fills F, and J unless it is null, by overwriting: adding to the global system is left to the
// caller.
void radiation_nonlinear_terms(double const* values, double measure, int n, int sign, double kelvin_offset,
                               double const* u, double* F, double* J)
{
    // The sign sits in the common factor, so F and J cannot end up with opposite signs.
    double const share = static_cast<double>(sign) * measure / static_cast<double>(n);
    double const es = values[0] * stefan_boltzmann;
    // The fourth power needs absolute temperatures, so the offset is added to the ambient value
    // here and to each nodal value below.
    double const T_inf = values[1] + kelvin_offset, T_inf4 = (T_inf * T_inf) * (T_inf * T_inf);
    for (int i = 0; i < n; ++i) {
        double const T = u[i] + kelvin_offset;
        // For T = 400 and T_inf = 300 the bracket is 2.56e10 - 0.81e10 = 1.75e10; it is negative,
        // heat flowing in, when the surface is colder than its surroundings.
        F[i] = share * es * ((T * T) * (T * T) - T_inf4);
        if (J == nullptr) continue;
        // Under the nodal rule F[i] depends on u[i] alone, so the off-diagonal entries are zero
        // and must be cleared in a reused buffer.
        for (int j = 0; j < n; ++j) J[i * n + j] = 0.0;
        // The derivative of T^4 is 4 T^3; T_inf is constant and drops out.
        J[i * n + i] = share * 4.0 * es * (T * T) * T;
    }
}
double radiation_heat_out(double const* values, double measure, double const* u, int n, double kelvin_offset)
{
    // Six entries fit the largest piece, a 6-node face; n must not exceed that.
    double F[6], out = 0.0;
    // Sign 1 makes the terms count as heat leaving, and the null J skips the derivative.
    radiation_nonlinear_terms(values, measure, n, 1, kelvin_offset, u, F, nullptr);
    for (int j = 0; j < n; ++j) out += F[j];
    return out;
}

// The initializers are positional and must follow the field order of boundary_role; the two
// booleans are needs_temperature_unit and has_matrix. The second value key is empty because a flux
// has one value.
boundary_role const flux{table_role::flux,
                         "flux",
                         "fluxes",
                         "the load (value times size) is",
                         "the Neumann loads",
                         "neumann",
                         {"value", ""},
                         no_value_problem,
                         false,
                         false,
                         flux_terms,
                         flux_anchors,
                         flux_heat_out,
                         flux_quadratic_terms,
                         nullptr};
boundary_role const convection{table_role::convection,
                               "convection",
                               "convection",
                               "the convection terms (h or h times the ambient value, times size) are",
                               "the convection terms",
                               "convection",
                               {"h", "u_inf"},
                               convection_values,
                               false,
                               true,
                               convection_terms,
                               convection_anchors,
                               convection_heat_out,
                               convection_quadratic_terms,
                               nullptr};
// The null linear kernels are not reached through record_terms: the nonlinear pointer makes
// linear() false, and zeros are written instead. has_matrix is true so that the matrix is zeroed
// too.
boundary_role const radiation{table_role::radiation,
                              "radiation",
                              "radiation",
                              "the radiation terms are",
                              "the radiation terms",
                              "radiation",
                              {"emissivity", "u_inf"},
                              radiation_values,
                              true,
                              true,
                              nullptr,
                              radiation_anchors,
                              radiation_heat_out,
                              nullptr,
                              radiation_nonlinear_terms};

}  // namespace

// A role other than convection or radiation yields flux, including one that is no boundary role,
// so callers must rule those out first.
boundary_role const& boundary_role_of(table_role role)
{
    return role == table_role::convection ? convection : role == table_role::radiation ? radiation : flux;
}

boundary_role const& boundary_role_of(input_table const& table) { return boundary_role_of(table.role); }

boundary_role const* boundary_role_of_group(char const* kind)
{
    // The match is exact and case-sensitive, and `kind` must not be null.
    for (boundary_role const* role : {&flux, &convection, &radiation})
        if (std::strcmp(role->group_kind, kind) == 0) return role;
    return nullptr;
}

int node_columns(input_table const& table, element_kind const& mesh)
{
    // On 6-node triangles a 2D table has 3 node columns, but on tetrahedra it falls back to the
    // linear triangle's 2.
    if (table.is_boundary())
        return (mesh.dim == table.boundary_dim ? mesh : element_kind_of_dimension(table.boundary_dim)).nodes_per_facet;
    if (table.role == table_role::dirichlet) return 1;
    // The connectivity table is recognised by the member it points to, not by its role.
    return table.table == &input_tables::connectivity ? mesh.nodes_per_element : 0;
}

// Passing the linear kind of the table's own dimension gives 2 for a 2D table and 3 for a 3D one,
// even if the mesh is quadratic.
int facet_nodes(input_table const& table) { return node_columns(table, element_kind_of_dimension(table.boundary_dim)); }
