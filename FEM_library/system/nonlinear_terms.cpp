// Curve element and radiation facet terms; see nonlinear_terms.h.
#include "system/nonlinear_terms.h"

#include "mesh/boundary_role.h"
#include "mesh/p1_kernel.h"

// F and J are overwritten, not added to. With D_lin = 1, a curve value of 3 at t and (K0 u)_i = 2,
// F[i] is (3 - 1) * 2 = 4.
void curve_element_terms(int n, double const* K0, double const* u, double const* N, conductivity_curve const& curve,
                         double D_lin, bool with_slope, double* F, double* J)
{
    double t = 0.0;
    for (int j = 0; j < n; ++j) t += N[j] * u[j];
    double const extra = curve.value(t) - D_lin;
    double const slope = with_slope ? curve.slope(t) : 0.0;
    for (int i = 0; i < n; ++i) {
        double Ku = 0.0;
        for (int j = 0; j < n; ++j) Ku += K0[i * n + j] * u[j];
        F[i] = extra * Ku;
        // The product rule gives the second term, since t changes by N[j] per unit of u[j]. It
        // generally breaks symmetry.
        if (J != nullptr)
            for (int j = 0; j < n; ++j) J[i * n + j] = extra * K0[i * n + j] + slope * Ku * N[j];
    }
}

void radiation_facet_terms(radiation_facet_data const& facet, double const* u, double* F, double* J)
{
    int const n = facet.nodes;
    double const values[2] = {facet.emissivity, facet.ambient};
    // The loss and its derivative, less the linearisation K_lin holds.
    boundary_role_of(table_role::radiation)
        .nonlinear_terms(values, facet.measure, n, facet.sign, facet.kelvin_offset, u, F, J);
    // F and J must already be filled by the call above. K_lin u - f_lin contains M (u - ambient),
    // so subtracting it here leaves only the radiation loss in the caller's sum.
    for (int i = 0; i < n; ++i) {
        double linear = 0.0;
        for (int j = 0; j < n; ++j) {
            double const M =
                static_cast<double>(facet.sign) * p1_convection_entry(facet.linear_film, facet.measure, n, i == j);
            linear += M * (u[j] - facet.ambient);
            J[i * n + j] += -M;
        }
        F[i] -= linear;
    }
}
