// The nonlinear terms of one curve element and one radiation facet, as
// Newton's steps add them to the linear problem's residual K_lin u - f_lin
// and to its Jacobian: the console program's steps and poisson-mpi's SNES
// call these, so both solve one problem.
#pragma once

#include "input/conductivity_curves.h"

// A linear element following `curve`, its D = 1 stiffness K0 (n x n,
// row-major, with the determinant sign), its node values u and its shape
// values N at the centroid (its one quadrature point). K_lin holds it at
// D_lin; F[i] receives the correction (D(t) - D_lin) (K0 u)_i, t the
// centroid value, and J (n x n, row-major, or nullptr) its derivative,
// with the dD/du term when `with_slope` (without: the symmetric part).
void curve_element_terms(int n, double const* K0, double const* u, double const* N, conductivity_curve const& curve,
                         double D_lin, bool with_slope, double* F, double* J);

// A radiation facet of `nodes` nodes, its measure (length or area), `sign`
// the boundary terms' sign, emissivity, ambient u_inf, the kelvin offset of
// u and the film coefficient K_lin holds it at (as a convection term
// h M (u - u_inf)). F[i] receives node i's loss eps sigma (T_i^4 - T_inf^4)
// measure / nodes (the nodal rule) less the linearisation's row, J
// (nodes x nodes, row-major) its derivative.
struct radiation_facet_data {
    int nodes, sign;
    double measure, linear_film, emissivity, ambient, kelvin_offset;
};
void radiation_facet_terms(radiation_facet_data const& facet, double const* u, double* F, double* J);
